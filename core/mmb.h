// MMB archives, as the SD-card disc systems keep them: groups of 511 single-sided 80-track disc
// slots, each group led by an 8,192-byte disc table. Everything here works on the file in
// place: a table is read without the slots, one slot is read or written without its
// neighbours, and nothing ever rewrites the whole file.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/disc.h"

namespace sectorium {

inline constexpr int kMmbTableSize = 8192;
inline constexpr int kMmbDiscsPerGroup = 511;
inline constexpr int kMmbEntrySize = 16;
inline constexpr int kMmbTitleLength = 12;
inline constexpr int kMmbStatusOffset = 15;  // within an entry
inline constexpr int kMmbBootDrives = 4;
inline constexpr int kMmbSlotSize = kDriveSize;
inline constexpr uint64_t kMmbGroupSize =
    kMmbTableSize + static_cast<uint64_t>(kMmbDiscsPerGroup) * kMmbSlotSize;
// The boot table names discs in 16 bits; a group past what it can name is never read.
inline constexpr int kMmbMaxGroups = 65536 / kMmbDiscsPerGroup;

inline constexpr uint8_t kMmbReadOnly = 0x00;
inline constexpr uint8_t kMmbReadWrite = 0x0F;
inline constexpr uint8_t kMmbUnformatted = 0xF0;
inline constexpr uint8_t kMmbInvalid = 0xFF;

enum class MmbState { kReadOnly, kReadWrite, kUnformatted, kInvalid, kUnknown };
MmbState StateOf(uint8_t status);
// "read-only", "read/write", "unformatted", "invalid", or "unknown &3C".
std::string StatusText(uint8_t status);

// Where disc `number` (counted across groups) has its table entry and its slot.
uint64_t MmbEntryOffset(int number);
uint64_t MmbSlotOffset(int number);

struct MmbEntry {
  int number = 0;
  std::string title;  // the title bytes up to the first NUL
  uint8_t status = kMmbUnformatted;
  uint32_t present = 0;  // bytes of the slot the file holds: fewer when it is truncated

  MmbState state() const { return StateOf(status); }
  // A slot that is not free holds a disc, whatever its status byte says.
  bool HoldsDisc() const { return !Free(); }
  bool Free() const { return state() == MmbState::kUnformatted || state() == MmbState::kInvalid; }
  // Read-only, or a status this program does not know: its disc is kept as it is.
  bool Protected() const { return state() == MmbState::kReadOnly || state() == MmbState::kUnknown; }
  bool Truncated() const { return present < kMmbSlotSize; }
};

struct MmbTable {
  uint64_t file_size = 0;
  int groups = 0;
  std::array<uint16_t, kMmbBootDrives> boot{};
  std::vector<MmbEntry> entries;  // groups x 511, by disc number
  int DiscCount() const { return static_cast<int>(entries.size()); }
};

// "Disc 3": how a slot is named to the user.
std::string MmbDiscName(int number);

// What a command asks of a slot; each use asks something else of the slot's status.
enum class SlotUse {
  kRead,     // read its disc, lock or unlock it: the slot must hold a disc
  kEdit,     // write a changed disc back into it: it must not be protected
  kManage,   // free it or retitle its disc: it must hold a disc that is not protected
  kReplace,  // put another disc into it: it must not be protected
  kFill,     // restore or format a disc there: it must be free
};
// Why `entry`'s slot refuses `use`, in the words the user reads ("Disc 3 is read-only: unlock
// it first"); empty when the slot allows it. Every refusal that a slot's status gives is
// worded here.
std::string SlotRefusal(const MmbEntry& entry, SlotUse use);
// The same as a test: false, with the refusal in *error, when the slot refuses `use`.
bool SlotAllows(const MmbEntry& entry, SlotUse use, std::string* error);

// True for a name ending in ".mmb", in any case.
bool IsMmbName(const std::string& path);

// Each of these returns false with the reason in *error: the system's text, or a sentence
// saying why the archive or the disc asked for cannot be used.
// Reads the table of every group the file holds; the slots are never read.
bool ReadMmbTable(const std::string& path, MmbTable* table, std::string* error);
bool ReadMmbEntry(const std::string& path, int number, MmbEntry* entry, std::string* error);
// The slot's first `count` bytes (the whole slot by default) as far as the file holds them.
bool ReadMmbSlot(const std::string& path, int number, std::vector<uint8_t>* bytes,
                 std::string* error, size_t count = kMmbSlotSize);

// In-place writers: the file is opened for update, the bytes written at their place, flushed
// to the device and read back to confirm. No other byte of the file is touched.
bool WriteMmbSlot(const std::string& path, int number, std::span<const uint8_t> bytes,
                  std::string* error);
// Writes the entry's title (NUL-padded, cut to 12) and status at its number.
bool WriteMmbEntry(const std::string& path, const MmbEntry& entry, std::string* error);
// Sets the boot discs of drives 0 to discs.size() - 1; the other drives keep theirs.
bool WriteMmbBoot(const std::string& path, std::span<const uint16_t> discs, std::string* error);

// A new archive of `groups` groups, every slot free, drives 0-3 booting discs 0-3. Never
// replaces an existing file.
bool CreateMmb(const std::string& path, int groups, std::string* error);

// The first free slot, or -1 when the archive is full.
int FirstFreeDisc(const MmbTable& table);

// The archive operations of the disc chooser and the command line. Each refuses, with the
// text to show in *error, what its slot's status does not allow.
bool RemoveMmbDisc(const std::string& path, int number, std::string* error);
bool RestoreMmbDisc(const std::string& path, int number, std::string* error);
bool LockMmbDisc(const std::string& path, int number, bool lock, std::string* error);
// Sets the disc's own title and the entry's together; an illegal title is refused through
// the notifier with its usual message.
bool RetitleMmbDisc(const std::string& path, int number, const std::string& title,
                    Notifier& notifier, std::string* error);
// Puts a blank 80-track disc into a free slot.
bool FormatMmbDisc(const std::string& path, int number, const std::string& title,
                   Notifier& notifier, std::string* error);
// Why an image is no 80-track single-sided DFS disc; empty when it is one.
std::string CheckSlotImage(std::span<const uint8_t> image, const std::string& image_name);
// Copies an image into a slot. Unless `force`, a protected slot and an image that is no
// 80-track single-sided DFS disc are refused.
bool PutMmbDisc(const std::string& path, int number, std::span<const uint8_t> image,
                const std::string& image_name, bool force, std::string* error);

}  // namespace sectorium
