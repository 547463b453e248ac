/*
 * Reads and changes MMB archives. An archive is a run of groups, each a disc table followed by its
 * fixed-size disc slots; the table's first entry-sized block is a header, and in group 0 that
 * header holds the boot drive bytes. ArchiveFile opens only a plain file and reads and writes at
 * offsets. Every public read or write goes through OpenDisc first, which checks the size, every
 * group's table and the disc number, so nothing is written into a file that is no archive. Changes
 * check the use with SlotRefusal, write slot bytes before the entry, and end in Finish, which
 * closes the file. Each write is flushed and read back.
 */
#include "core/mmb.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/catalogue.h"
#include "core/file_ops.h"
#include "core/findings.h"
#include "core/image_file.h"
#include "core/safe_file.h"
#include "core/text.h"

#ifdef _WIN32
#include <filesystem>
#include <fstream>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace sectorium {

namespace {

std::string SystemError(int err) { return std::strerror(err); }

// Byte offset of the group that holds disc `number`. Example: disc kMmbDiscsPerGroup + 3 lies in
// group 1, which starts one kMmbGroupSize into the file.
uint64_t GroupBase(int number) {
  return static_cast<uint64_t>(number / kMmbDiscsPerGroup) * kMmbGroupSize;
}

// Groups whose whole table lies in a file of `size` bytes.
int GroupsIn(uint64_t size) {
  // A group counts once its table fits, even when its slots do not. Example: a file of exactly
  // kMmbGroupSize + kMmbTableSize bytes counts two groups, the second with no slot bytes at all.
  // The count never exceeds kMmbMaxGroups.
  int groups = 0;
  while (groups < kMmbMaxGroups &&
         static_cast<uint64_t>(groups) * kMmbGroupSize + kMmbTableSize <= size) {
    ++groups;
  }
  return groups;
}

// How many bytes of disc `number`'s slot the file holds: zero when the slot starts at or past the
// end, a full slot when the file reaches past the slot, and the remainder in between.
uint32_t PresentBytes(int number, uint64_t size) {
  uint64_t at = MmbSlotOffset(number);
  return at >= size ? 0 : static_cast<uint32_t>(std::min<uint64_t>(size - at, kMmbSlotSize));
}

// The title runs to the first zero byte or to kMmbTitleLength characters, whichever comes first.
// `bytes` must hold a whole entry; `size` is the archive's length, used only for the present
// count.
MmbEntry DecodeMmbEntry(int number, const uint8_t* bytes, uint64_t size) {
  MmbEntry entry;
  entry.number = number;
  for (int i = 0; i < kMmbTitleLength && bytes[i] != 0; ++i) {
    entry.title.push_back(static_cast<char>(bytes[i]));
  }
  entry.status = bytes[kMmbStatusOffset];
  entry.present = PresentBytes(number, size);
  return entry;
}

// The highest disc is groups times discs per group minus one, so a one-group archive holds discs 0
// to kMmbDiscsPerGroup - 1.
std::string NoSuchDisc(int number, int groups) {
  return "There is no disc " + std::to_string(number) + " (the archive holds discs 0 to " +
         std::to_string(groups * kMmbDiscsPerGroup - 1) + ")";
}

// An open archive file. Opening never blocks on a pipe and refuses anything but a plain file.
class ArchiveFile {
 public:
  // Closing in the destructor means every early return after a successful open still releases the
  // file. Close may be called twice: the second call does nothing.
  ~ArchiveFile() { Close(); }

  bool Open(const std::string& path, bool for_update, std::string* error) {
#ifdef _WIN32
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return Fail(EISDIR, error);
    stream_.open(path, std::ios::binary | std::ios::in | (for_update ? std::ios::out : 0));
    // A failed stream open may leave errno at zero. ENOENT is used then, so the message is never a
    // success text.
    if (!stream_) return Fail(errno ? errno : ENOENT, error);
    size_ = std::filesystem::file_size(path, ec);
    return true;
#else
    // O_NONBLOCK keeps the open of a named pipe from waiting for a writer. The fstat checks that
    // follow refuse anything but a regular file, with a text of their own for a directory.
    fd_ = ::open(path.c_str(), (for_update ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) return Fail(errno, error);
    struct stat st;
    if (::fstat(fd_, &st) != 0) return Fail(errno, error);
    if (S_ISDIR(st.st_mode)) return Fail(EISDIR, error);
    if (!S_ISREG(st.st_mode)) {
      if (error) *error = "Not a regular file";
      return false;
    }
    size_ = static_cast<uint64_t>(st.st_size);
    return true;
#endif
  }

  uint64_t size() const { return size_; }

  // Reads up to `count` bytes at `offset`; fewer at the end of the file.
  bool ReadAt(uint64_t offset, size_t count, std::vector<uint8_t>* out, std::string* error) {
    // The buffer is zero-filled to `count`, then cut back to the bytes actually read, so a short
    // result means the file ended.
    out->assign(count, 0);
    size_t done = 0;
#ifdef _WIN32
    // The stream's flags are cleared first: an earlier read that hit the end would otherwise make
    // this one fail.
    stream_.clear();
    stream_.seekg(static_cast<std::streamoff>(offset));
    stream_.read(reinterpret_cast<char*>(out->data()), static_cast<std::streamsize>(count));
    done = static_cast<size_t>(stream_.gcount());
    if (stream_.bad()) return Fail(EIO, error);
#else
    // pread may return fewer bytes than asked for. The loop goes on until it has `count` bytes,
    // reaches the end of the file (a return of zero) or meets an error, and it retries a call
    // interrupted by a signal.
    while (done < count) {
      ssize_t n = ::pread(fd_, out->data() + done, count - done, static_cast<off_t>(offset + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        return Fail(errno, error);
      }
      if (n == 0) break;
      done += static_cast<size_t>(n);
    }
#endif
    out->resize(done);
    return true;
  }

  // Writes, flushes to the device and reads back.
  bool WriteAt(uint64_t offset, std::span<const uint8_t> bytes, std::string* error) {
#ifdef _WIN32
    stream_.clear();
    stream_.seekp(static_cast<std::streamoff>(offset));
    stream_.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    stream_.flush();
    if (!stream_) return Fail(EIO, error);
#else
    // A nonzero result from WriteAll is passed to Fail as the error number. fsync then pushes the
    // bytes to the device before they are read back.
    if (int err = WriteAll(fd_, bytes, static_cast<int64_t>(offset)); err != 0) {
      return Fail(err, error);
    }
    if (::fsync(fd_) != 0) return Fail(errno, error);
#endif
    // Read back a piece at a time: confirming a 200 KB slot needs no second 200 KB.
    constexpr size_t kPiece = 1 << 16;
    std::vector<uint8_t> back;
    // Each piece is compared with what the file now holds. A short read-back gives ranges of
    // different lengths, which std::equal counts as a mismatch.
    for (size_t done = 0; done < bytes.size(); done += kPiece) {
      const auto piece = bytes.subspan(done, std::min(kPiece, bytes.size() - done));
      if (!ReadAt(offset + done, piece.size(), &back, error)) return false;
      if (!std::equal(piece.begin(), piece.end(), back.begin(), back.end())) {
        if (error) *error = "The bytes read back differ from those written";
        return false;
      }
    }
    // A write past the old end grows the recorded size, so entries decoded later count the new
    // slot bytes as present.
    size_ = std::max<uint64_t>(size_, offset + bytes.size());
    return true;
  }

  // Returns false with the system's text when close reports an error. fd_ is reset before the
  // check, so the destructor never closes the same descriptor again.
  bool Close(std::string* error = nullptr) {
#ifdef _WIN32
    if (stream_.is_open()) stream_.close();
    return true;
#else
    if (fd_ < 0) return true;
    int result = ::close(fd_);
    fd_ = -1;
    if (result != 0) return Fail(errno, error);
    return true;
#endif
  }

 private:
  static bool Fail(int err, std::string* error) {
    if (error) *error = SystemError(err);
    return false;
  }

#ifdef _WIN32
  std::fstream stream_;
#else
  int fd_ = -1;
#endif
  uint64_t size_ = 0;
};

// Every refusal of a file's format starts with the same words, so the user sees why the file was
// not taken as an archive.
bool NotAnArchive(const std::string& why, std::string* error) {
  if (error) *error = "Not an MMB archive: " + why;
  return false;
}

// A file too short for a table and one whole disc is something else that happens to be
// named .mmb (a single image, say): reading a table out of it would show garbage.
bool CheckArchiveSize(uint64_t size, std::string* error) {
  // Example: a file holding exactly one table and one full slot passes. One byte fewer is refused,
  // with its size given in grouped digits.
  if (size >= kMmbTableSize + static_cast<uint64_t>(kMmbSlotSize)) return true;
  return NotAnArchive(GroupedNumber(size) + " bytes, too few for a disc table and one disc",
                      error);
}

// Checks group `group`'s table as the format defines it: each status byte one of the four
// values, and (in group 0) each boot disc one the archive holds.
bool CheckTable(int group, std::span<const uint8_t> table, int groups, std::string* error) {
  // The table's first entry-sized block is the header, so disc i's status lies in entry i + 1.
  for (int i = 0; i < kMmbDiscsPerGroup; ++i) {
    const uint8_t status = table[kMmbEntrySize * (i + 1) + kMmbStatusOffset];
    if (StateOf(status) == MmbState::kUnknown) {
      return NotAnArchive("the status byte of disc " +
                              std::to_string(group * kMmbDiscsPerGroup + i) + " is &" +
                              Hex(status, 2),
                          error);
    }
  }
  if (group != 0) return true;
  for (int d = 0; d < kMmbBootDrives; ++d) {
    // Boot disc numbers are 16-bit little-endian. The low bytes of all boot drives come first,
    // then their high bytes, so drive d's high byte lies kMmbBootDrives bytes after its low byte.
    const int disc = table[d] | (table[kMmbBootDrives + d] << 8);
    if (disc >= groups * kMmbDiscsPerGroup) {
      return NotAnArchive("drive " + std::to_string(d) + " boots disc " + std::to_string(disc) +
                              ", but the archive holds discs 0 to " +
                              std::to_string(groups * kMmbDiscsPerGroup - 1),
                          error);
    }
  }
  return true;
}

// Reads and checks every group's table, so that nothing is read from or written into a file
// that is no archive.
bool CheckArchive(ArchiveFile& file, std::string* error) {
  if (!CheckArchiveSize(file.size(), error)) return false;
  const int groups = GroupsIn(file.size());
  std::vector<uint8_t> table;
  for (int g = 0; g < groups; ++g) {
    // GroupsIn counted only tables that fit, so a short read here means the file shrank after its
    // size was taken.
    if (!file.ReadAt(static_cast<uint64_t>(g) * kMmbGroupSize, kMmbTableSize, &table, error)) {
      return false;
    }
    if (table.size() < static_cast<size_t>(kMmbTableSize)) {
      return NotAnArchive("the file ends inside a disc table", error);
    }
    if (!CheckTable(g, table, groups, error)) return false;
  }
  return true;
}

// Opens an archive, checks its tables and that it holds disc `number`.
bool OpenDisc(ArchiveFile& file, const std::string& path, int number, bool for_update,
              std::string* error) {
  // The whole archive is checked before the disc number, so a file with a bad table anywhere is
  // refused, even for a disc in a good group.
  if (!file.Open(path, for_update, error)) return false;
  if (!CheckArchive(file, error)) return false;
  int groups = GroupsIn(file.size());
  // Negative numbers and numbers past the last counted group are refused, so every offset computed
  // from `number` afterwards lies in a counted group.
  if (number < 0 || number >= groups * kMmbDiscsPerGroup) {
    if (error) *error = NoSuchDisc(number, groups);
    return false;
  }
  return true;
}

bool ReadEntry(ArchiveFile& file, int number, MmbEntry* entry, std::string* error) {
  std::vector<uint8_t> bytes;
  if (!file.ReadAt(MmbEntryOffset(number), kMmbEntrySize, &bytes, error)) return false;
  // An entry cut short by the file's end is decoded as if its missing bytes were zero.
  bytes.resize(kMmbEntrySize, 0);
  *entry = DecodeMmbEntry(number, bytes.data(), file.size());
  return true;
}

bool WriteEntry(ArchiveFile& file, const MmbEntry& entry, std::string* error) {
  std::array<uint8_t, kMmbEntrySize> bytes{};
  // The three bytes between title and status are unused; they keep what they hold.
  std::vector<uint8_t> old;
  if (!file.ReadAt(MmbEntryOffset(entry.number), kMmbEntrySize, &old, error)) return false;
  // The old entry is copied in first. A short read leaves the remaining bytes zero, as the array
  // was initialised.
  std::copy(old.begin(), old.end(), bytes.begin());
  // A title longer than kMmbTitleLength is cut. A shorter one is padded with zero bytes, which
  // DecodeMmbEntry reads as its end.
  for (int i = 0; i < kMmbTitleLength; ++i) {
    bytes[i] = i < static_cast<int>(entry.title.size()) ? static_cast<uint8_t>(entry.title[i]) : 0;
  }
  bytes[kMmbStatusOffset] = entry.status;
  return file.WriteAt(MmbEntryOffset(entry.number), bytes, error);
}

// The file is closed whether or not the step before succeeded. A close failure is reported only
// when nothing failed earlier, so the first error's text is kept.
bool Finish(ArchiveFile& file, bool ok, std::string* error) {
  std::string close_error;
  bool closed = file.Close(&close_error);
  if (ok && !closed && error) *error = close_error;
  return ok && closed;
}

// Reads a slot's entry, then lets `change` alter the entry (and say no); writes it back.
template <typename Change>
bool ChangeEntry(const std::string& path, int number, std::string* error, Change change) {
  ArchiveFile file;
  MmbEntry entry;
  if (!OpenDisc(file, path, number, true, error) || !ReadEntry(file, number, &entry, error)) {
    return false;
  }
  // When the change refuses, nothing is written. *error holds whatever the lambda set, and the
  // destructor closes the file.
  if (!change(entry)) return false;
  return Finish(file, WriteEntry(file, entry, error), error);
}

}  // namespace

// Maps a status byte to its state; every byte other than the four defined values is kUnknown.
MmbState StateOf(uint8_t status) {
  switch (status) {
    case kMmbReadOnly:
      return MmbState::kReadOnly;
    case kMmbReadWrite:
      return MmbState::kReadWrite;
    case kMmbUnformatted:
      return MmbState::kUnformatted;
    case kMmbInvalid:
      return MmbState::kInvalid;
    default:
      return MmbState::kUnknown;
  }
}

std::string StatusText(uint8_t status) {
  switch (StateOf(status)) {
    case MmbState::kReadOnly:
      return "read-only";
    case MmbState::kReadWrite:
      return "read/write";
    case MmbState::kUnformatted:
      return "unformatted";
    case MmbState::kInvalid:
      return "invalid";
    case MmbState::kUnknown:
      break;
  }
  // An unknown status shows its byte in hex, as CheckTable's refusal does.
  return "unknown &" + Hex(status, 2);
}

std::string MmbDiscName(int number) { return "Disc " + std::to_string(number); }

// Returns why `use` is refused on this slot, or an empty text when it is allowed. Filling needs a
// free slot. A free slot may be written (edit, replace) but neither read nor managed. An occupied
// slot may always be read, and may be used in other ways only when it is not protected. Example: a
// read-only disc 5 asked for kEdit gives "Disc 5 is read-only: unlock it to change it".
std::string SlotRefusal(const MmbEntry& entry, SlotUse use) {
  const std::string disc = MmbDiscName(entry.number);
  if (use == SlotUse::kFill) return entry.Free() ? "" : disc + " holds a disc already";
  if (entry.Free()) {
    // Written into, a free slot becomes a disc; read or managed, it has none to give.
    if (use != SlotUse::kRead && use != SlotUse::kManage) return "";
    return disc + (entry.state() == MmbState::kInvalid ? " is marked invalid" : " is unformatted");
  }
  if (!entry.Protected() || use == SlotUse::kRead) return "";
  std::string text = entry.state() == MmbState::kReadOnly
                         ? disc + " is read-only"
                         : disc + " has an unknown status (" + StatusText(entry.status) + ")";
  if (use == SlotUse::kEdit) return text + ": unlock it to change it";
  if (use == SlotUse::kManage) return text + ": unlock it first";
  return text;
}

bool SlotAllows(const MmbEntry& entry, SlotUse use, std::string* error) {
  std::string refusal = SlotRefusal(entry, use);
  if (!refusal.empty() && error) *error = refusal;
  return refusal.empty();
}

// A disc's entry sits after its group's header: group base + (number mod discs per group + 1) ×
// entry size, the same entry i + 1 that CheckTable reads.
uint64_t MmbEntryOffset(int number) {
  return GroupBase(number) + kMmbEntrySize +
         static_cast<uint64_t>(number % kMmbDiscsPerGroup) * kMmbEntrySize;
}

// The slots follow their group's table back to back: group base + table size + (number mod discs
// per group) × slot size.
uint64_t MmbSlotOffset(int number) {
  return GroupBase(number) + kMmbTableSize +
         static_cast<uint64_t>(number % kMmbDiscsPerGroup) * kMmbSlotSize;
}

bool IsMmbName(const std::string& path) {
  // Only the last four characters are judged, so "x.mmb" and "X.MmB" both match, and a path
  // shorter than four characters never does.
  return path.size() >= 4 && UpperCase(path.substr(path.size() - 4)) == ".MMB";
}

// Applies the same size and table checks that OpenDisc does, and decodes every entry with its
// present byte count. *table is set only when every group passes.
bool ReadMmbTable(const std::string& path, MmbTable* table, std::string* error) {
  ArchiveFile file;
  if (!file.Open(path, false, error)) return false;
  MmbTable result;
  result.file_size = file.size();
  result.groups = GroupsIn(file.size());
  if (!CheckArchiveSize(file.size(), error)) return false;
  result.entries.reserve(static_cast<size_t>(result.groups) * kMmbDiscsPerGroup);
  std::vector<uint8_t> bytes;
  for (int g = 0; g < result.groups; ++g) {
    if (!file.ReadAt(static_cast<uint64_t>(g) * kMmbGroupSize, kMmbTableSize, &bytes, error)) {
      return false;
    }
    if (bytes.size() < static_cast<size_t>(kMmbTableSize)) {
      // The file shrank under us; what is left is no table.
      return NotAnArchive("the file ends inside a disc table", error);
    }
    if (!CheckTable(g, bytes, result.groups, error)) return false;
    // Boot discs come only from group 0's header; the header bytes of later groups are not read.
    if (g == 0) {
      for (int d = 0; d < kMmbBootDrives; ++d) {
        result.boot[d] = static_cast<uint16_t>(bytes[d] | (bytes[4 + d] << 8));
      }
    }
    for (int i = 0; i < kMmbDiscsPerGroup; ++i) {
      result.entries.push_back(DecodeMmbEntry(g * kMmbDiscsPerGroup + i,
                                              bytes.data() + kMmbEntrySize * (i + 1), file.size()));
    }
  }
  *table = std::move(result);
  return true;
}

bool ReadMmbEntry(const std::string& path, int number, MmbEntry* entry, std::string* error) {
  ArchiveFile file;
  return OpenDisc(file, path, number, false, error) && ReadEntry(file, number, entry, error);
}

// `count` is cut to one slot, so a read never runs into the next disc. A slot that runs past the
// file's end gives fewer bytes, or none, and that is not an error here.
bool ReadMmbSlot(const std::string& path, int number, std::vector<uint8_t>* bytes,
                 std::string* error, size_t count) {
  ArchiveFile file;
  return OpenDisc(file, path, number, false, error) &&
         file.ReadAt(MmbSlotOffset(number), std::min<size_t>(count, kMmbSlotSize), bytes, error);
}

bool WriteMmbSlot(const std::string& path, int number, std::span<const uint8_t> bytes,
                  std::string* error) {
  // Bytes past one slot are dropped, so the write stays inside this disc's slot.
  if (bytes.size() > static_cast<size_t>(kMmbSlotSize)) bytes = bytes.first(kMmbSlotSize);
  ArchiveFile file;
  if (!OpenDisc(file, path, number, true, error)) return false;
  return Finish(file, file.WriteAt(MmbSlotOffset(number), bytes, error), error);
}

bool WriteMmbEntry(const std::string& path, const MmbEntry& entry, std::string* error) {
  ArchiveFile file;
  if (!OpenDisc(file, path, entry.number, true, error)) return false;
  return Finish(file, WriteEntry(file, entry, error), error);
}

// Sets the boot discs of drives 0 onward from `discs`. Drives beyond its length keep their bytes,
// and entries past kMmbBootDrives are ignored. Every number is checked before any byte is written,
// so a refusal changes nothing.
bool WriteMmbBoot(const std::string& path, std::span<const uint16_t> discs, std::string* error) {
  ArchiveFile file;
  if (!OpenDisc(file, path, 0, true, error)) return false;
  const int count = GroupsIn(file.size()) * kMmbDiscsPerGroup;
  std::vector<uint8_t> bytes;
  if (!file.ReadAt(0, 2 * kMmbBootDrives, &bytes, error)) return false;
  for (size_t d = 0; d < discs.size() && d < kMmbBootDrives; ++d) {
    // A drive given the disc it boots already keeps it, even one of a group the file lacks.
    const int now = bytes[d] | (bytes[kMmbBootDrives + d] << 8);
    if (discs[d] >= count && discs[d] != now) {
      if (error) *error = NoSuchDisc(discs[d], count / kMmbDiscsPerGroup);
      return false;
    }
  }
  for (size_t d = 0; d < discs.size() && d < kMmbBootDrives; ++d) {
    bytes[d] = static_cast<uint8_t>(discs[d] & 0xFF);
    bytes[kMmbBootDrives + d] = static_cast<uint8_t>(discs[d] >> 8);
  }
  return Finish(file, file.WriteAt(0, bytes, error), error);
}

// Builds a new archive of `groups` groups in which every disc entry is unformatted and drive d
// boots disc d. A path that already exists is refused, and a failure removes what was made.
bool CreateMmb(const std::string& path, int groups, std::string* error) {
  if (groups < 1 || groups > kMmbMaxGroups) {
    if (error) *error = "An archive holds 1 to " + std::to_string(kMmbMaxGroups) + " groups";
    return false;
  }
  std::vector<uint8_t> table(kMmbTableSize, 0);
  for (int i = 0; i < kMmbDiscsPerGroup; ++i) {
    // Each disc entry gets the unformatted status, a value that CheckTable accepts.
    table[kMmbEntrySize * (i + 1) + kMmbStatusOffset] = kMmbUnformatted;
  }
#ifdef _WIN32
  std::error_code ec;
  if (std::filesystem::exists(path, ec)) {
    if (error) *error = SystemError(EEXIST);
    return false;
  }
  std::ofstream out(path, std::ios::binary);
  for (int g = 0; g < groups && out; ++g) {
    if (g == 0) {
      // Only group 0's header carries boot discs; the headers of later groups are zero.
      for (int d = 0; d < kMmbBootDrives; ++d) table[d] = static_cast<uint8_t>(d);
    } else {
      std::fill_n(table.begin(), kMmbEntrySize, 0);
    }
    out.seekp(static_cast<std::streamoff>(g * kMmbGroupSize));
    out.write(reinterpret_cast<const char*>(table.data()), kMmbTableSize);
  }
  out.close();
  // Extending the file to its full length gives every slot its place in the file, although nothing
  // was written there.
  std::filesystem::resize_file(path, groups * kMmbGroupSize, ec);
  if (!out || ec) {
    std::filesystem::remove(path, ec);
    if (error) *error = SystemError(EIO);
    return false;
  }
  return true;
#else
  // O_EXCL makes the open fail when the path exists, so an existing file is never truncated.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (error) *error = SystemError(errno);
    return false;
  }
  // On any failure after the file is created, the half-made file is closed and removed.
  auto fail = [&](int err) {
    ::close(fd);
    ::unlink(path.c_str());
    if (error) *error = SystemError(err);
    return false;
  };
  // The slots stay holes until a disc is put in: a new archive takes no room of its own.
  if (::ftruncate(fd, static_cast<off_t>(groups * kMmbGroupSize)) != 0) return fail(errno);
  for (int g = 0; g < groups; ++g) {
    for (int d = 0; d < kMmbBootDrives; ++d) table[d] = g == 0 ? static_cast<uint8_t>(d) : 0;
    if (int err = WriteAll(fd, table, static_cast<int64_t>(g * kMmbGroupSize)); err != 0) {
      return fail(err);
    }
  }
  if (::fsync(fd) != 0) return fail(errno);
  // A failed close also removes the file, since its contents cannot be counted as written.
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(path.c_str());
    if (error) *error = SystemError(err);
    return false;
  }
  return true;
#endif
}

// Entries are kept in disc order, so this returns the lowest free disc number, or -1 when every
// slot holds a disc.
int FirstFreeDisc(const MmbTable& table) {
  for (const MmbEntry& entry : table.entries) {
    if (entry.Free()) return entry.number;
  }
  return -1;
}

bool RemoveMmbDisc(const std::string& path, int number, std::string* error) {
  return ChangeEntry(path, number, error, [error](MmbEntry& entry) {
    // kManage refuses both a free slot and a protected one.
    if (!SlotAllows(entry, SlotUse::kManage, error)) return false;
    // The title and the disc's bytes stay, so that the disc can be restored.
    entry.status = kMmbUnformatted;
    return true;
  });
}

bool RestoreMmbDisc(const std::string& path, int number, std::string* error) {
  return ChangeEntry(path, number, error, [error](MmbEntry& entry) {
    // kFill passes only a free slot. The status turns back to read/write over whatever title and
    // bytes the slot still holds.
    if (!SlotAllows(entry, SlotUse::kFill, error)) return false;
    entry.status = kMmbReadWrite;
    return true;
  });
}

bool LockMmbDisc(const std::string& path, int number, bool lock, std::string* error) {
  return ChangeEntry(path, number, error, [error, lock](MmbEntry& entry) {
    // kRead passes any occupied slot, protected ones included, so a locked disc can be unlocked.
    // An unknown status is replaced by the chosen one.
    if (!SlotAllows(entry, SlotUse::kRead, error)) return false;
    entry.status = lock ? kMmbReadOnly : kMmbReadWrite;
    return true;
  });
}

bool RetitleMmbDisc(const std::string& path, int number, const std::string& title,
                    Notifier& notifier, std::string* error) {
  ArchiveFile file;
  MmbEntry entry;
  if (!OpenDisc(file, path, number, true, error) || !ReadEntry(file, number, &entry, error)) {
    return false;
  }
  // Only an occupied, unprotected slot can be retitled.
  if (!SlotAllows(entry, SlotUse::kManage, error)) return false;
  // Only the two catalogue sectors change: a damaged catalogue is retitled, never replaced.
  constexpr size_t kCatalogueBytes = 2 * kSectorSize;
  std::vector<uint8_t> sectors;
  if (!file.ReadAt(MmbSlotOffset(number), kCatalogueBytes, &sectors, error)) return false;
  // A slot cut short by the file's end reads as zeros past that end.
  sectors.resize(kCatalogueBytes, 0);
  auto disc = std::make_unique<Disc>();
  std::copy(sectors.begin(), sectors.end(), disc->buffer.begin());
  // When the title is refused, nothing has been written, and *error is cleared rather than left
  // holding an older text.
  if (!SetTitle(*disc, 0, title, notifier)) {
    if (error) error->clear();
    return false;
  }
  std::span<const uint8_t> changed(disc->buffer.data(), kCatalogueBytes);
  // The catalogue sectors are written before the entry. When this write fails, the entry keeps its
  // old title.
  if (!file.WriteAt(MmbSlotOffset(number), changed, error)) return Finish(file, false, error);
  // The entry's title is taken back from the catalogue, so both hold the text in the form SetTitle
  // stored it.
  entry.title = GetTitle(*disc, 0);
  return Finish(file, WriteEntry(file, entry, error), error);
}

bool FormatMmbDisc(const std::string& path, int number, const std::string& title,
                   Notifier& notifier, std::string* error) {
  ArchiveFile file;
  MmbEntry entry;
  if (!OpenDisc(file, path, number, true, error) || !ReadEntry(file, number, &entry, error)) {
    return false;
  }
  // Formatting is allowed only on a free slot.
  if (!SlotAllows(entry, SlotUse::kFill, error)) return false;
  auto disc = std::make_unique<Disc>();
  FormatDrive(*disc, 0, kTracksPerDrive, false, notifier);
  // A blank or all-space title leaves the title of the freshly formatted catalogue.
  if (!TrimSpaces(title).empty() && !SetTitle(*disc, 0, title, notifier)) {
    if (error) error->clear();
    return false;
  }
  // The whole drive-0 slot is written, so the bytes of a disc removed earlier are covered by the
  // blank disc.
  if (!file.WriteAt(MmbSlotOffset(number), disc->Drive(0), error)) {
    return Finish(file, false, error);
  }
  entry.title = GetTitle(*disc, 0);
  entry.status = kMmbReadWrite;
  return Finish(file, WriteEntry(file, entry, error), error);
}

// Returns why `image` cannot go into a slot, or an empty text when it can. The image must not be
// named double-sided, must fit in one slot, must hold a catalogue that reads as valid in drive 0,
// and must claim exactly kSectorsPerDrive sectors.
std::string CheckSlotImage(std::span<const uint8_t> image, const std::string& image_name) {
  if (IsDoubleSidedName(image_name)) return image_name + " is a double-sided image";
  if (image.size() > static_cast<size_t>(kMmbSlotSize)) {
    return image_name + " is larger than an 80-track single-sided disc";
  }
  auto disc = std::make_unique<Disc>();
  // Messages from the trial format and read go to a local notifier, not to any caller's.
  RecordingNotifier quiet;
  FormatDrive(*disc, 0, kTracksPerDrive, false, quiet);
  FormatDrive(*disc, 1, kTracksPerDrive, false, quiet);
  PlaceSingleSided(*disc, image);
  if (!ReadCatalogue(*disc, 0, quiet)) return image_name + " holds no valid DFS catalogue";
  const int sectors = SectorCount(*disc, 0);
  if (sectors != kSectorsPerDrive) {
    return image_name + " is a disc of " + std::to_string(sectors) +
           " sectors, not an 80-track one";
  }
  return "";
}

bool PutMmbDisc(const std::string& path, int number, std::span<const uint8_t> image,
                const std::string& image_name, bool force, std::string* error) {
  ArchiveFile file;
  MmbEntry entry;
  if (!OpenDisc(file, path, number, true, error) || !ReadEntry(file, number, &entry, error)) {
    return false;
  }
  // With `force`, neither the slot's status nor the image's contents are checked, so any slot,
  // locked or not, is written.
  if (!force) {
    if (!SlotAllows(entry, SlotUse::kReplace, error)) return false;
    std::string problem = CheckSlotImage(image, image_name);
    if (!problem.empty()) {
      if (error) *error = problem;
      return false;
    }
  }
  // The slot becomes the image: what the image does not fill is zero.
  std::vector<uint8_t> slot(kMmbSlotSize, 0);
  // Example: an image of half a slot fills the slot's first half, and the second half is written
  // as zeros.
  std::copy_n(image.begin(), std::min<size_t>(image.size(), slot.size()), slot.begin());
  if (!file.WriteAt(MmbSlotOffset(number), slot, error)) return Finish(file, false, error);
  auto disc = std::make_unique<Disc>();
  // The title is taken from the slot bytes just written, read through a scratch Disc.
  std::copy(slot.begin(), slot.end(), disc->buffer.begin());
  entry.title = GetTitle(*disc, 0);
  // A locked slot given a new disc by force stays locked.
  if (entry.state() != MmbState::kReadOnly) entry.status = kMmbReadWrite;
  return Finish(file, WriteEntry(file, entry, error), error);
}

}  // namespace sectorium
