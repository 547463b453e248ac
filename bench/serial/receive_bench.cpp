// Receives an 80-track side from the simulator at the real line's pace (19,200 baud: 1,920
// bytes a second each way) and prints the time taken, the protocol's floor and their ratio.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "serial/link.h"
#include "serial/qt_port.h"
#include "serial/transfer.h"
#include "tests/serial/far_end.h"

namespace {

using namespace sectorium::serial;

// Paces the simulator and also turns the byte counts into seconds for the floor below.
constexpr int kBytesPerSecond = 1920;
constexpr int kTracks = 80;
// 80 tracks of 2,560 bytes: a 204,800-byte side.
constexpr int kTrack = 2560;
// Seconds added to the floor for each reply the far end counts.
constexpr double kReplySilence = 0.2;
// The measured time may be at most 5% over the floor.
constexpr double kGoal = 1.05;

// A disc as discs are: a catalogue, files of code and text that hardly compress, some runs,
// and free space at the end.
std::vector<uint8_t> TypicalDisc() {
  // A fixed seed gives the same image on every run.
  std::mt19937 random(1981);
  // Tracks the loop leaves alone keep 0xE5 throughout; it covers tracks 0 to 52, since 80 * 2 / 3
  // is 53 in integer division.
  std::vector<uint8_t> image(static_cast<size_t>(kTracks) * kTrack, 0xE5);
  for (int t = 0; t < kTracks * 2 / 3; ++t) {
    uint8_t* track = image.data() + static_cast<size_t>(t) * kTrack;
    for (int i = 0; i < kTrack; ++i) {
      // Tracks 4, 9, 14 and so on get 20 zero bytes at the start of each 64-byte block, which
      // gives the runs.
      track[i] = (t % 5 == 4 && i % 64 < 20) ? 0 : static_cast<uint8_t>(random());
    }
  }
  return image;
}

class Quiet : public TransferUi {
 public:
  void OpenProgress(const std::string&, const std::string&) override {}
  // The carriage return redraws the track line in place; CloseProgress ends it.
  void ShowTrack(const std::string& text) override { std::fprintf(stderr, "\r%s ", text.c_str()); }
  void ShowProgress(int) override {}
  void CloseProgress() override { std::fprintf(stderr, "\n"); }
  void ShowMessage(const std::string& text, const std::string& title) override {
    std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
  }
  void ShowSystemError(const std::string& text) override {
    std::fprintf(stderr, "%s\n", text.c_str());
  }
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const std::vector<uint8_t> image = TypicalDisc();
  testing::FarEndOptions options;
  options.bytes_per_second = kBytesPerSecond;
  options.packet_gap_ms = 500;
  testing::FarEnd far_end(options);
  // Side 0 is loaded here, and ReceiveSsd below asks for the same side.
  far_end.LoadSide(0, image);
  std::string error;
  if (!far_end.Start(&error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  QtSerialPort port(far_end.device());
  QtPump pump;
  Trace trace;
  SerialLink link(port, pump, trace);
  const std::string path =
      (std::filesystem::temp_directory_path() / "sectorium-bench-receive.ssd").string();
  Quiet ui;

  QElapsedTimer clock;
  clock.start();
  // Only the receive is timed, not the simulator's start or the check below.
  const bool ok = ReceiveSsd(link, 0, path, ui).complete();
  const double seconds = clock.nsecsElapsed() / 1e9;
  far_end.Stop();

  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> got{std::istreambuf_iterator<char>(in), {}};
  std::filesystem::remove(path);
  // Exit 2 for a wrong or incomplete image keeps it apart from exit 1, which means only too slow.
  if (!ok || got != image) {
    std::fprintf(stderr, "the received image is not the disc\n");
    return 2;
  }
  const testing::FarEndStats stats = far_end.stats();
  const double wire = static_cast<double>(stats.bytes_in + stats.bytes_out) / kBytesPerSecond;
  // For example, 230,400 bytes in and out together take 120 s on the wire; 80 replies add 16 s for
  // a floor of 136 s, and 142.8 s measured is just the 1.05 limit.
  const double floor = wire + kReplySilence * stats.replies;
  const double ratio = seconds / floor;
  std::printf("receive 80 tracks at 19200 baud: %.2f s\n", seconds);
  std::printf("protocol floor: %.2f s (%lld bytes on the wire, %.2f s; %d replies x 0.2 s)\n",
              floor, static_cast<long long>(stats.bytes_in + stats.bytes_out), wire, stats.replies);
  std::printf("ratio: %.4f (goal <= %.2f) %s\n", ratio, kGoal, ratio <= kGoal ? "ok" : "TOO SLOW");
  return ratio <= kGoal ? 0 : 1;
}
