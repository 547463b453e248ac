// Receiving a disc over an in-memory port from a far end played by the input: packets good,
// corrupted, cut short or replaced by noise, CRC replies right, wrong or missing, fatal and
// recovery reports sound or not, drive and size replies odd, and the user's Abort at any point.
// The image file only ever holds tracks whose CRC matched, in order, exactly as the far end
// holds them, then the marker of tracks not received; the transfer always ends.
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "fuzz/fuzz_serial.h"
#include "serial/crc.h"
#include "serial/far_report.h"
#include "serial/packet.h"

using namespace sectorium;
using namespace sectorium::fuzz;

namespace {

class FarEnd {
 public:
  FarEnd(FuzzedDataProvider& input, MemoryPort& port, uint8_t seed, bool both_sides)
      : input_(input), port_(port), seed_(seed), both_sides_(both_sides) {}

  void Written(std::span<const uint8_t> bytes) {
    for (const std::string& command : reader_.Take(bytes)) Command(command);
  }

  // Whether the last packet sent for a unit was whole and followed by its true CRC.
  std::map<int, bool> last_good;

 private:
  void Command(const std::string& command) {
    if (g_drive_ >= 0) {
      const int drive = g_drive_;
      g_drive_ = -1;
      Serve(drive, std::atoi(command.c_str()));
      return;
    }
    if (command.size() >= 2 && command[0] == 'G') {
      g_drive_ = std::atoi(command.c_str() + 1);
      return;
    }
    if (command == "*DISC" || command.rfind("*DRIVE ", 0) == 0) {
      switch (input_.ConsumeIntegralInRange(0, 3)) {
        case 0:
        case 1:
          port_.Send(Ack());
          break;
        case 2:
          port_.Send(input_.ConsumeRandomLengthString(30));
          break;
        default:
          break;  // silence
      }
      return;
    }
    if (command == "N") {
      switch (input_.ConsumeIntegralInRange(0, 3)) {
        case 0:
          port_.Send("102400\r");
          break;
        case 1:
          port_.Send("204800\r");
          break;
        case 2:
          port_.Send(input_.ConsumeRandomLengthString(12));
          break;
        default:
          break;
      }
    }
  }

  void Serve(int drive, int track) {
    const int unit = both_sides_ ? track * 2 + (drive >= 2 ? 1 : 0) : track;
    const std::vector<uint8_t> packet = serial::EncodePacket(FarTrack(drive, track, seed_));
    const uint16_t crc = serial::Crc(packet);
    bool good = false;
    switch (input_.ConsumeIntegralInRange(0, 7)) {
      case 0:
        port_.Send(packet);
        port_.Send(std::to_string(crc) + "\r");
        good = true;
        break;
      case 1:
        port_.Send(packet);
        port_.Send(std::string(input_.ConsumeIntegralInRange(0, 2), ' ') + "\n" +
                   std::to_string(crc) + "\n\r");
        good = true;
        break;
      case 2: {
        // A reply that is not the CRC.
        port_.Send(packet);
        const int64_t wrong = (crc + input_.ConsumeIntegralInRange<int64_t>(1, 70000)) % 100000;
        port_.Send(std::to_string(wrong == crc ? wrong + 1 : wrong) + "\r");
        break;
      }
      case 3: {
        // One byte changed on the way, the CRC of what was sent.
        std::vector<uint8_t> changed = packet;
        changed[input_.ConsumeIntegralInRange<size_t>(0, changed.size() - 1)] ^=
            input_.ConsumeIntegralInRange<uint8_t>(1, 255);
        port_.Send(changed);
        port_.Send(std::to_string(crc) + "\r");
        break;
      }
      case 4: {
        // Cut short, then silence.
        std::vector<uint8_t> part(
            packet.begin(),
            packet.begin() + input_.ConsumeIntegralInRange<size_t>(0, packet.size() - 1));
        port_.Send(part);
        break;
      }
      case 5:
        port_.Send(input_.ConsumeBytes<uint8_t>(input_.ConsumeIntegralInRange(0, 64)));
        break;
      case 6:
        // The drive failed: a fatal report, sound or not.
        port_.Send("#F " + std::to_string(input_.ConsumeIntegralInRange(0, 4)) + " " +
                   std::to_string(input_.ConsumeIntegralInRange(0, 80)) + " " +
                   std::to_string(input_.ConsumeIntegralInRange(0, 255)) + " " +
                   input_.ConsumeRandomLengthString(4) + "\r");
        break;
      default: {
        // Read sector by sector: a recovery report, then the track as ever.
        std::string report = "#R" + std::string(input_.ConsumeIntegralInRange(0, 12), '.') + " " +
                             std::to_string(drive) + " " + std::to_string(track);
        for (int s = 0; s < 10; ++s) {
          static const char* kCodes[] = {"00", "0E", "0C", "18", "10", "7F"};
          report += std::string(" ") + kCodes[input_.ConsumeIntegralInRange(0, 5)] + "/" +
                    std::to_string(input_.ConsumeIntegralInRange(1, 9));
        }
        if (input_.ConsumeBool()) report = input_.ConsumeRandomLengthString(40);
        port_.Send(report + "\r");
        port_.Send(packet);
        port_.Send(std::to_string(crc) + "\r");
        good = true;
        break;
      }
    }
    last_good[unit] = good;
  }

  FuzzedDataProvider& input_;
  MemoryPort& port_;
  CommandReader reader_;
  uint8_t seed_;
  bool both_sides_;
  int g_drive_ = -1;
};

class CheckingUi : public QuietUi {
 public:
  explicit CheckingUi(const FarEnd& far_end) : far_end_(far_end) {}
  void UnitConfirmed(int unit) override {
    // Written only after the CRCs agreed, and in order.
    auto it = far_end_.last_good.find(unit);
    FUZZ_CHECK(it != far_end_.last_good.end() && it->second);
    FUZZ_CHECK(unit == static_cast<int>(confirmed.size()));
    QuietUi::UnitConfirmed(unit);
  }

 private:
  const FarEnd& far_end_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const bool both_sides = input.ConsumeIntegralInRange(0, 3) == 0;
  const int drive = input.ConsumeIntegralInRange(0, both_sides ? 1 : 3);
  const uint8_t seed = input.ConsumeIntegral<uint8_t>();
  // The user clicks Abort once this many tracks are in; 7 lets the whole disc come.
  const int stop_after = input.ConsumeIntegralInRange(0, 7);

  ClockPump pump;
  MemoryPort port;
  serial::Trace trace([] { return std::string("now"); });
  serial::SerialLink link(port, pump, trace, ShortTimeouts());
  FarEnd far_end(input, port, seed, both_sides);
  port.on_write = [&](std::span<const uint8_t> bytes) { far_end.Written(bytes); };
  CheckingUi ui(far_end);
  pump.on_events = [&] {
    if (stop_after < 7 && static_cast<int>(ui.confirmed.size()) >= stop_after) {
      link.state().abort_transfer = true;
    }
  };

  const std::string path = ScratchPath("received.img");
  std::remove(path.c_str());
  const serial::TransferResult result = both_sides ? serial::ReceiveDsd(link, drive, path, ui)
                                                   : serial::ReceiveSsd(link, drive, path, ui);
  const bool done = result.complete();
  FUZZ_CHECK(ui.opened == 0 || ui.closed >= 1);

  // The file holds the confirmed tracks, each exactly as the far end has it; after them, when
  // the transfer stopped, only the marker of tracks not received.
  const std::vector<uint8_t> file = ReadWholeFile(path);
  FUZZ_CHECK(file.size() % serial::kTrackImageSize == 0);
  FUZZ_CHECK(file.size() >= ui.confirmed.size() * serial::kTrackImageSize || file.empty());
  serial::TrackImage marker;
  for (size_t i = 0; i < marker.size(); ++i) {
    marker[i] = serial::kMarkerPattern[i % serial::kMarkerPattern.size()];
  }
  for (size_t unit = 0; unit < file.size() / serial::kTrackImageSize; ++unit) {
    const auto track = file.begin() + unit * serial::kTrackImageSize;
    if (unit < ui.confirmed.size()) {
      const serial::TrackAddress at =
          serial::UnitAddress(drive, both_sides, static_cast<int>(unit));
      const serial::TrackImage expected = FarTrack(at.drive, at.track, seed);
      FUZZ_CHECK(std::equal(expected.begin(), expected.end(), track));
    } else {
      FUZZ_CHECK(std::equal(marker.begin(), marker.end(), track));
    }
  }
  if (done) {
    FUZZ_CHECK(ui.confirmed.size() == 160 || ui.confirmed.size() == 80 ||
               ui.confirmed.size() == 40);
    FUZZ_CHECK(both_sides == (ui.confirmed.size() == 160));
  }
  return 0;
}
