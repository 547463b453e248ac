// Receiving a disc over an in-memory port from a far end played by the input: packets good,
// corrupted, cut short or replaced by noise, CRC replies right, wrong or missing, fatal and
// recovery reports sound or not (and announced or not), drive and size replies odd, the rest
// of a cut packet arriving late, the PC's resynchronisation answered or not, and the user's
// Abort at any point.
// Tracks are confirmed in order, each only after its CRC matched; the image file holds each
// confirmed track exactly as the far end holds it and the marker in place of any other; the
// transfer always ends.
#include <array>
#include <cstdlib>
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

  static constexpr int kUnits = 160;

  // Whether the last packet sent for a unit was whole and followed by its true CRC.
  bool LastGood(int unit) const {
    return unit >= 0 && unit < kUnits && served_[unit] && last_answer_[unit] == Answer::kGood;
  }
  // Whether the last answer for a unit was a fatal report (whether sound or not).
  bool LastFatal(int unit) const {
    return unit >= 0 && unit < kUnits && served_[unit] && last_answer_[unit] == Answer::kFatal;
  }

 private:
  enum class Answer : uint8_t { kGood, kFatal, kOther };

  void Command(const std::string& command) {
    // The far end answers in order: the rest of a packet it was slow to send comes first.
    port_.Send(owed_);
    owed_.clear();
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
    // The program's own far end announces its reports; one of the plain protocol ignores the
    // probe, and its "#" lines are then no reports to the PC.
    if (command == "?") {
      reports_ = input_.ConsumeBool();
      if (reports_) port_.Send("#CAPS REPORT\r");
      return;
    }
    if (command == "*DISC") {
      Acknowledge(/*ack_after_noise=*/false);
      return;
    }
    if (command.rfind("*DRIVE ", 0) == 0) {
      // After the first, the PC getting back in step after a failed track.
      Acknowledge(/*ack_after_noise=*/selected_);
      selected_ = true;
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

  // The acknowledgement a command waits for: at once, after noise (or noise alone), or never.
  void Acknowledge(bool ack_after_noise) {
    switch (input_.ConsumeIntegralInRange(0, 3)) {
      case 0:
      case 1:
        port_.Send(Ack());
        break;
      case 2:
        port_.Send(input_.ConsumeRandomLengthString(30));
        if (ack_after_noise) port_.Send(Ack());
        break;
      default:
        break;  // silence
    }
  }

  void Serve(int drive, int track) {
    const int unit = both_sides_ ? track * 2 + (drive >= 2 ? 1 : 0) : track;
    // The PC asks only for tracks of the disc.
    FUZZ_CHECK(drive >= 0 && drive < 4 && track >= 0 && track < 80 && unit < kUnits);
    const std::vector<uint8_t> packet = FarPacket(drive, track, seed_);
    const uint16_t crc = serial::Crc(packet);
    Answer answer = Answer::kOther;
    switch (input_.ConsumeIntegralInRange(0, 7)) {
      case 0:
        port_.Send(packet);
        port_.Send(std::to_string(crc) + "\r");
        answer = Answer::kGood;
        break;
      case 1:
        port_.Send(packet);
        port_.Send(std::string(input_.ConsumeIntegralInRange(0, 2), ' ') + "\n" +
                   std::to_string(crc) + "\n\r");
        answer = Answer::kGood;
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
        // Cut short, then silence; or the far end was only slow, and the rest of the packet
        // and its CRC come after the PC's next command.
        const size_t cut = input_.ConsumeIntegralInRange<size_t>(0, packet.size() - 1);
        port_.Send(std::span(packet).first(cut));
        if (input_.ConsumeBool()) {
          owed_.assign(packet.begin() + cut, packet.end());
          const std::string line = std::to_string(crc) + "\r";
          owed_.insert(owed_.end(), line.begin(), line.end());
        }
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
        answer = reports_ ? Answer::kFatal : Answer::kOther;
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
        answer = reports_ ? Answer::kGood : Answer::kOther;
        break;
      }
    }
    served_[unit] = true;
    last_answer_[unit] = answer;
  }

  FuzzedDataProvider& input_;
  MemoryPort& port_;
  CommandReader reader_;
  std::vector<uint8_t> owed_;
  std::array<bool, kUnits> served_{};
  std::array<Answer, kUnits> last_answer_{};
  uint8_t seed_;
  bool both_sides_;
  int g_drive_ = -1;
  bool reports_ = false;
  bool selected_ = false;
};

class CheckingUi : public QuietUi {
 public:
  explicit CheckingUi(const FarEnd& far_end) : far_end_(far_end) {}
  void UnitConfirmed(int unit) override {
    // Written only after the CRCs agreed, and in order; a unit passed over is one the far end
    // could not read at all.
    FUZZ_CHECK(far_end_.LastGood(unit));
    const int previous = confirmed.empty() ? -1 : confirmed.back();
    FUZZ_CHECK(unit > previous);
    for (int skipped = previous + 1; skipped < unit; ++skipped) {
      FUZZ_CHECK(far_end_.LastFatal(skipped));
    }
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

  // The file holds each confirmed track exactly as the far end has it, and the marker in the
  // place of every other track: one the far end could not read, or, when the transfer stopped,
  // one not received.
  static std::vector<uint8_t>& file = *new std::vector<uint8_t>;
  ReadFileInto(path, file, FarEnd::kUnits * serial::kTrackImageSize);
  FUZZ_CHECK(file.size() % serial::kTrackImageSize == 0);
  const size_t units = file.size() / serial::kTrackImageSize;
  FUZZ_CHECK(units <= FarEnd::kUnits);
  FUZZ_CHECK(ui.confirmed.empty() || static_cast<size_t>(ui.confirmed.back()) < units);
  std::array<bool, FarEnd::kUnits> confirmed{};
  for (int unit : ui.confirmed) confirmed[unit] = true;
  static const serial::TrackImage marker = [] {
    serial::TrackImage track;
    for (size_t i = 0; i < track.size(); ++i) {
      track[i] = serial::kMarkerPattern[i % serial::kMarkerPattern.size()];
    }
    return track;
  }();
  for (size_t unit = 0; unit < units; ++unit) {
    const auto track = file.begin() + unit * serial::kTrackImageSize;
    if (confirmed[unit]) {
      const serial::TrackAddress at =
          serial::UnitAddress(drive, both_sides, static_cast<int>(unit));
      const serial::TrackImage expected = FarTrack(at.drive, at.track, seed);
      FUZZ_CHECK(std::equal(expected.begin(), expected.end(), track));
    } else {
      FUZZ_CHECK(std::equal(marker.begin(), marker.end(), track));
    }
  }
  // A finished transfer holds the whole disc: every track received, or unreadable at the far
  // end, which the result must admit to (as it may for sectors a recovery report gave up on).
  if (done) {
    FUZZ_CHECK(units == 160 || units == 80 || units == 40);
    FUZZ_CHECK(both_sides == (units == 160));
    for (size_t unit = 0; unit < units; ++unit) {
      FUZZ_CHECK(confirmed[unit] || far_end.LastFatal(static_cast<int>(unit)));
    }
    FUZZ_CHECK(ui.confirmed.size() == units ||
               result.outcome == serial::TransferResult::Outcome::kCompleteWithUnreadable);
  }
  return 0;
}
