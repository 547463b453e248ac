// Sending an image over an in-memory port to a far end played by the input: track requests
// acknowledged, ignored or answered with noise, CRC replies right, wrong or missing, the
// capability probe answered or not, and the user's Abort at any point. Every packet that goes out is one track of the image; a track
// counts as sent only when the far end's reply is the CRC of what it received, intact; the
// transfer always ends.
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "fuzz/fuzz_serial.h"
#include "serial/crc.h"
#include "serial/packet.h"

using namespace sectorium;
using namespace sectorium::fuzz;

namespace {

class FarEnd {
 public:
  FarEnd(FuzzedDataProvider& input, MemoryPort& port, const std::vector<uint8_t>& image,
         bool both_sides)
      : input_(input), port_(port), image_(image), both_sides_(both_sides) {}

  void Written(std::span<const uint8_t> bytes) {
    while (!bytes.empty()) {
      if (receiving_) {
        cancelled_ = previous_ == 0x1B && bytes[0] == 0x02;
        previous_ = bytes[0];
        decoder_.Feed(bytes[0]);
        bytes = bytes.subspan(1);
        if (decoder_.Finished()) PacketEnded();
        continue;
      }
      const std::vector<std::string> commands = reader_.Take(bytes.first(1));
      bytes = bytes.subspan(1);
      for (const std::string& command : commands) Command(command);
    }
  }

  // Whether the far end last took the unit's track intact and replied with its CRC.
  std::map<int, bool> last_good;
  int packets = 0;

 private:
  // What a unit's packet must carry: its whole sectors of the image, zeros after.
  serial::TrackImage Expected(int unit) const {
    serial::TrackImage track{};
    const size_t sectors = image_.size() / kSectorSize;
    for (size_t s = 0; s < static_cast<size_t>(kSectorsPerTrack); ++s) {
      const size_t sector = static_cast<size_t>(unit) * kSectorsPerTrack + s;
      if (sector >= sectors) break;
      std::copy_n(image_.begin() + sector * kSectorSize, kSectorSize,
                  track.begin() + s * kSectorSize);
    }
    return track;
  }

  void Command(const std::string& command) {
    if (g_drive_ >= 0) {
      const int drive = g_drive_;
      g_drive_ = -1;
      const int track = std::atoi(command.c_str());
      unit_ = both_sides_ ? track * 2 + (drive >= 2 ? 1 : 0) : track;
      switch (input_.ConsumeIntegralInRange(0, 3)) {
        case 0:
        case 1:
          port_.Send(Ack());
          receiving_ = true;
          decoder_ = serial::PacketDecoder();
          break;
        case 2:
          port_.Send(input_.ConsumeRandomLengthString(24));
          break;
        case 3:
          if (input_.ConsumeBool()) {
            port_.Send("#F " + std::to_string(drive) + " " + std::to_string(track) + " 255 12\r");
          }
          break;
      }
      return;
    }
    if (command.size() >= 2 && command[0] == 'g') {
      g_drive_ = std::atoi(command.c_str() + 1);
      return;
    }
    // The program's own far end announces what it can; one of the plain protocol ignores the
    // probe (and the PC then never sends it "V").
    if (command == "?") {
      if (input_.ConsumeBool()) port_.Send("#CAPS VERIFY REPORT\r");
      return;
    }
    if (command == "*DISC" || command.rfind("*DRIVE ", 0) == 0 || command == "V0" ||
        command == "V1") {
      if (input_.ConsumeIntegralInRange(0, 3) != 3) port_.Send(Ack());
    }
  }

  void PacketEnded() {
    receiving_ = false;
    previous_ = 0;
    // The PC broke off the packet with the cancel sequence (after an Abort): no packet then.
    if (cancelled_ && !decoder_.Succeeded()) return;
    ++packets;
    const bool intact = decoder_.Succeeded() && decoder_.track() == Expected(unit_);
    // The PC never sends a packet that does not decode to its track.
    FUZZ_CHECK(intact);
    bool good = false;
    switch (input_.ConsumeIntegralInRange(0, 3)) {
      case 0:
      case 1:
        port_.Send(std::to_string(decoder_.crc()) + "\r");
        good = true;
        break;
      case 2:
        port_.Send(std::to_string((decoder_.crc() + 1) % 65536) + "\r");
        break;
      default:
        break;  // silence
    }
    last_good[unit_] = good;
  }

  FuzzedDataProvider& input_;
  MemoryPort& port_;
  const std::vector<uint8_t>& image_;
  bool both_sides_;
  CommandReader reader_;
  serial::PacketDecoder decoder_;
  bool receiving_ = false;
  uint8_t previous_ = 0;
  bool cancelled_ = false;
  int g_drive_ = -1;
  int unit_ = 0;
};

class CheckingUi : public QuietUi {
 public:
  explicit CheckingUi(const FarEnd& far_end) : far_end_(far_end) {}
  void UnitConfirmed(int unit) override {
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
  const bool single_side = input.ConsumeBool();
  const int drive = input.ConsumeIntegralInRange(0, single_side ? 3 : 1);
  const int stop_after = input.ConsumeIntegralInRange(0, 7);
  const size_t length = input.ConsumeIntegralInRange<size_t>(0, 3 * serial::kTrackImageSize + 300);
  const uint8_t seed = input.ConsumeIntegral<uint8_t>();
  std::vector<uint8_t> image;
  for (int track = 0; image.size() < length; ++track) {
    const serial::TrackImage bytes = FarTrack(0, track, seed);
    image.insert(image.end(), bytes.begin(), bytes.end());
  }
  image.resize(length);
  // Written again only when it changed: the program only reads it, and an open, a write and a
  // close a run cost more than a short send.
  static const std::string path = ScratchPath("send.ssd");
  static std::vector<uint8_t>& written = *new std::vector<uint8_t>;
  static bool any_written = false;
  if (!any_written || image != written) {
    WriteWholeFile(path, image);
    written = image;
    any_written = true;
  }

  ClockPump pump;
  MemoryPort port;
  serial::Trace trace([] { return std::string("now"); });
  serial::SerialLink link(port, pump, trace, ShortTimeouts());
  FarEnd far_end(input, port, image, !single_side);
  port.on_write = [&](std::span<const uint8_t> bytes) { far_end.Written(bytes); };
  CheckingUi ui(far_end);
  pump.on_events = [&] {
    if (stop_after < 7 && static_cast<int>(ui.confirmed.size()) >= stop_after) {
      link.state().abort_transfer = true;
    }
  };

  const bool done = serial::SendImage(link, drive, single_side, path, ui).complete();
  FUZZ_CHECK(ui.opened == 0 || ui.closed >= 1);
  const size_t units = (length + serial::kTrackImageSize - 1) / serial::kTrackImageSize;
  if (done) FUZZ_CHECK(ui.confirmed.size() == units);
  FUZZ_CHECK(ui.confirmed.size() <= units);
  return 0;
}
