// What the fuzz targets share: checks that abort, a scratch folder, discs built from short
// descriptions, and the soundness of a catalogue as the rest of the program relies on it.
#pragma once

#include <fcntl.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "core/catalogue.h"
#include "core/disc.h"
#include "core/host_files.h"

namespace sectorium {
inline bool operator==(const FileRow& a, const FileRow& b) {
  return a.name == b.name && a.attr == b.attr && a.load == b.load && a.exec == b.exec &&
         a.size == b.size && a.sector == b.sector;
}
}  // namespace sectorium

namespace sectorium::fuzz {

[[noreturn]] inline void Fail(const char* file, int line, const char* what) {
  std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, what);
  std::abort();
}

#define FUZZ_CHECK(condition) \
  ((condition) ? (void)0 : ::sectorium::fuzz::Fail(__FILE__, __LINE__, #condition))

// A private folder for the files a reader needs, made once per process below /dev/shm when
// there is one (no disc writes), and removed at exit.
inline const std::string& ScratchFolder() {
  // Never destroyed: the exit handler that removes the folder still needs its name.
  static const std::string* folder = [] {
    std::string base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
    std::string pattern = base + "/sectorium-fuzz-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    auto* made = new std::string(name.data());
    std::atexit([] { DeleteTree(ScratchFolder()); });
    return made;
  }();
  return *folder;
}

inline std::string ScratchPath(const std::string& name) { return ScratchFolder() + "/" + name; }

inline void WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  FUZZ_CHECK(file != nullptr);
  FUZZ_CHECK(std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size());
  FUZZ_CHECK(std::fclose(file) == 0);
}

inline std::vector<uint8_t> ReadWholeFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return bytes;
  // In one piece where the size is known: growing by chunks moved an archive's 600 KB a dozen
  // times a run.
  if (std::fseek(file, 0, SEEK_END) == 0) {
    const long size = std::ftell(file);
    if (size > 0) bytes.reserve(static_cast<size_t>(size));
    std::rewind(file);
  }
  uint8_t chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0)
    bytes.insert(bytes.end(), chunk, chunk + n);
  std::fclose(file);
  return bytes;
}

// A file of `size` bytes holding each part at its offset (cut where the file ends) and zeros
// elsewhere, left as holes: an image or archive of mostly zeros costs only its parts' writing.
struct PlacedBytes {
  size_t offset = 0;
  std::span<const uint8_t> bytes;
};
inline void WriteSparseFile(const std::string& path, size_t size,
                            std::span<const PlacedBytes> parts) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  FUZZ_CHECK(fd >= 0);
  FUZZ_CHECK(::ftruncate(fd, static_cast<off_t>(size)) == 0);
  for (const PlacedBytes& part : parts) {
    if (part.offset >= size) continue;
    const size_t n = std::min(part.bytes.size(), size - part.offset);
    FUZZ_CHECK(::pwrite(fd, part.bytes.data(), n, static_cast<off_t>(part.offset)) ==
               static_cast<ssize_t>(n));
  }
  FUZZ_CHECK(::close(fd) == 0);
}

// The whole file into `bytes`, whose storage is kept from one run to the next; false when it
// cannot be opened. One read does for a file no longer than `expected`: a read of a regular
// file stops short only at its end.
inline bool ReadFileInto(const std::string& path, std::vector<uint8_t>& bytes, size_t expected) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    bytes.clear();
    return false;
  }
  bytes.resize(expected + 1);
  size_t done = 0;
  for (;;) {
    const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    FUZZ_CHECK(n >= 0);
    done += static_cast<size_t>(n);
    if (done < bytes.size()) break;
    bytes.resize(2 * bytes.size());
  }
  bytes.resize(done);
  FUZZ_CHECK(::close(fd) == 0);
  return true;
}

// One Disc per process: 400 KB is no stack object, and allocating it every run costs more than
// the run.
inline Disc& SharedDisc(int which = 0) {
  static Disc* discs[3] = {new Disc, new Disc, new Disc};
  return *discs[which];
}

// What ReadCatalogue promises of a side it accepted: a sector count within the slot, entries no
// longer than a side, and a free-space table of ordered, separate runs of sectors between the
// catalogue and the sector count that no file occupies.
inline void CheckCatalogueSound(const Disc& disc, int drive) {
  const int sectors = SectorCount(disc, drive);
  FUZZ_CHECK(sectors <= kSectorsPerDrive);
  // Bytes, marked and searched a run at a time: this runs after every operation.
  std::array<uint8_t, kSectorsPerDrive + 1> used{};
  const int count = FileCount(disc, drive);
  FUZZ_CHECK(count >= 0 && count <= 64);
  for (int i = 0; i < count; ++i) {
    CatalogueEntry e = DecodeEntry(disc, drive, i);
    FUZZ_CHECK(e.sectors <= static_cast<uint32_t>(kSectorsPerDrive));
    const uint32_t end = std::min<uint32_t>(e.start + e.sectors, used.size());
    if (e.start < end) std::memset(used.data() + e.start, 1, end - e.start);
  }
  uint32_t previous_end = 0;
  for (const FreeRun& run : disc.gaps[drive]) {
    FUZZ_CHECK(run.length > 0);
    FUZZ_CHECK(run.start >= static_cast<uint32_t>(CatalogueSectors(disc, drive)));
    FUZZ_CHECK(run.start > previous_end || previous_end == 0);
    FUZZ_CHECK(run.start + run.length <= static_cast<uint32_t>(sectors));
    FUZZ_CHECK(std::memchr(used.data() + run.start, 1, run.length) == nullptr);
    previous_end = run.start + run.length;
  }
  FUZZ_CHECK(FreeSectors(disc, drive) <= static_cast<uint32_t>(sectors));
}

// Everything the file list and the .INF files show of a side, for comparing two loads.
struct SideView {
  std::string title;
  int boot = 0;
  int cycle = 0;
  int sectors = 0;
  std::vector<FileRow> rows;
  std::vector<std::pair<uint32_t, uint32_t>> gaps;
  bool operator==(const SideView&) const = default;
};

// Whether a damaged count lists a "32nd entry" made of a catalogue's header bytes. Its
// information bytes lie in the sector after the catalogue, which is no part of it: an image
// trimmed after the catalogue leaves them behind.
inline bool IsHeaderSlot(const Disc& disc, int drive, int index) {
  const int offset = EntryOffset(disc, drive, index);
  return offset == SlotOffset(0, kEntriesPerCatalogue) ||
         offset == SlotOffset(1, kEntriesPerCatalogue);
}

inline bool HasHeaderSlot(const Disc& disc, int drive) {
  for (int i = 0; i < FileCount(disc, drive); ++i) {
    if (IsHeaderSlot(disc, drive, i)) return true;
  }
  return false;
}

// With `header_slots` false, such an entry is left out, and with it the free-space table it
// shapes.
inline SideView ViewOf(const Disc& disc, int drive, bool header_slots = true) {
  SideView view;
  view.title = GetTitle(disc, drive);
  view.boot = BootOption(disc, drive);
  view.cycle = CycleNumber(disc, drive);
  view.sectors = SectorCount(disc, drive);
  for (int i = 0; i < FileCount(disc, drive); ++i) {
    if (!header_slots && IsHeaderSlot(disc, drive, i)) continue;
    view.rows.push_back(MakeRow(DecodeEntry(disc, drive, i)));
  }
  if (header_slots || !HasHeaderSlot(disc, drive)) {
    for (const FreeRun& run : disc.gaps[drive]) view.gaps.emplace_back(run.start, run.length);
  }
  return view;
}

// A side from a short description: a blank disc of 40 or 80 tracks, 31 or 62 files, with the
// description's bytes laid over its catalogue sectors, and the first bytes of every sector
// carrying the sector's number so that a moved or lost sector shows.
inline void BuildSide(Disc& disc, int drive, FuzzedDataProvider& input, Notifier& notifier) {
  const bool forty = input.ConsumeBool();
  const bool watford = input.ConsumeBool();
  FormatDrive(disc, drive, forty ? 40 : 80, watford, notifier);
  // Only the catalogue's header and entries are described; the rest keeps the blank format.
  const size_t catalogue_bytes = watford ? 1024 : 512;
  std::vector<uint8_t> catalogue = input.ConsumeBytes<uint8_t>(catalogue_bytes);
  auto slot = disc.Drive(drive);
  for (size_t i = 0; i < catalogue.size(); ++i) {
    // Each byte stands for itself, except that an unset sector count keeps the format's.
    if ((i == kSectorsLowByte || i == kBootByte) && catalogue[i] == 0) continue;
    if (watford && i >= 512 && i < 520) continue;  // the second catalogue's mark
    slot[i] = catalogue[i];
  }
  for (int s = 4; s < kSectorsPerDrive; ++s) {
    slot[s * kSectorSize] = static_cast<uint8_t>(s);
    slot[s * kSectorSize + 1] = static_cast<uint8_t>(s >> 8);
    slot[s * kSectorSize + 2] = static_cast<uint8_t>(0xA5 ^ s);
  }
}

}  // namespace sectorium::fuzz
