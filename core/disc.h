// The in-memory disc: DiscBuffer with its two drive slots, the free-space tables and the
// changed flag. One Disc is owned by whoever shows it (the main window, the command-line
// tool, a test) and handed to every operation.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sectorium {

inline constexpr int kSectorSize = 256;
inline constexpr int kSectorsPerTrack = 10;
inline constexpr int kTrackSize = kSectorSize * kSectorsPerTrack;  // 2,560
inline constexpr int kTracksPerDrive = 80;
inline constexpr int kSectorsPerDrive = kTracksPerDrive * kSectorsPerTrack;  // 800
inline constexpr int kDriveSize = kSectorsPerDrive * kSectorSize;            // 204,800
inline constexpr int kDriveCount = 2;
// One byte more than the two slots; that last byte belongs to no drive.
inline constexpr int kDiscBufferSize = kDriveCount * kDriveSize + 1;  // 409,601

inline constexpr std::string_view kAppTitle = "Sectorium";

// A maximal run of free sectors of one drive.
struct FreeRun {
  uint32_t start = 0;
  uint32_t length = 0;
};

struct Disc {
  // Zero-filled at creation, like the program's DiscBuffer at start.
  std::array<uint8_t, kDiscBufferSize> buffer{};
  // The free-space table of each drive, rebuilt by ReadCatalogue.
  std::array<std::vector<FreeRun>, kDriveCount> gaps;
  // ImageModified: the buffer holds changes not yet written to a file.
  bool modified = false;

  static constexpr size_t DriveBase(int drive) { return static_cast<size_t>(drive) * kDriveSize; }
  std::span<uint8_t, kDriveSize> Drive(int drive) {
    return std::span<uint8_t, kDriveSize>(buffer.data() + DriveBase(drive), kDriveSize);
  }
  std::span<const uint8_t, kDriveSize> Drive(int drive) const {
    return std::span<const uint8_t, kDriveSize>(buffer.data() + DriveBase(drive), kDriveSize);
  }
};

// How core code reports to the user: the GUI shows a message box, the command-line tool
// prints to stderr, a test records.
class Notifier {
 public:
  virtual ~Notifier() = default;
  virtual void Show(const std::string& text, const std::string& title) = 0;
  void Show(const std::string& text) { Show(text, std::string(kAppTitle)); }
};

struct Message {
  std::string text;
  std::string title;
  bool operator==(const Message&) const = default;
};

// Keeps every message in order; for tests and for callers that decide later how to show them.
class RecordingNotifier : public Notifier {
 public:
  using Notifier::Show;
  void Show(const std::string& text, const std::string& title) override {
    messages.push_back({text, title});
  }
  std::vector<Message> messages;
};

}  // namespace sectorium
