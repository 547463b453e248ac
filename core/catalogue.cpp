/*
 * Decodes and writes the DFS catalogue bytes of a drive slot, turning them into entries, counts,
 * free-space runs and display texts. Each query reads straight from the slot, and IsWatford
 * decides whether the second catalogue at offset 512 takes part. ReadCatalogue rebuilds disc.gaps,
 * and FreeSectors and DriveSummary read that table, so they match the catalogue as of the last
 * ReadCatalogue or FormatDrive. FormatDrive and ReadCatalogue call each other: an invalid side is
 * reformatted, and a fresh format rebuilds its gaps.
 */
#include "core/catalogue.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>

#include "core/text.h"

namespace sectorium {

namespace {

// One flag per sector number from 0 to kSectorsPerDrive inclusive; extents are clipped to this
// size before they are marked.
constexpr int kMapSize = kSectorsPerDrive + 1;  // sectors 0 to 800

uint8_t At(const Disc& disc, int drive, int offset) { return disc.Drive(drive)[offset]; }

// Divides by 8, halves going to the even neighbour: 12 counts 2, 4 counts 0.
int RoundHalfEven(int value) {
  int q = value / 8;
  int r = value % 8;
  // Rounds up past a half, and at exactly a half only when that makes the quotient even: 248 gives
  // 31, 20 gives 2 (q is 2, even), 28 gives 4 (q is 3, odd).
  if (r > 4 || (r == 4 && (q % 2) == 1)) ++q;
  return q;
}

// Whole 256-byte sectors a length needs, with an empty file still taking one: 0 and 256 give 1,
// and 257 gives 2.
uint32_t SectorsOccupied(uint32_t length) { return length == 0 ? 1 : (length - 1) / 256 + 1; }

}  // namespace

bool IsWatford(const Disc& disc, int drive) {
  auto slot = disc.Drive(drive);
  // The 62-file layout is recognised only by eight 0xAA bytes at offsets 512-519, which
  // FormatDrive writes for that layout.
  return std::all_of(slot.begin() + 512, slot.begin() + 520, [](uint8_t b) { return b == 0xAA; });
}

int CatalogueSectors(const Disc& disc, int drive) { return IsWatford(disc, drive) ? 4 : 2; }

int FirstCatalogueCount(const Disc& disc, int drive) {
  return RoundHalfEven(At(disc, drive, kCountByte));
}

int SecondCatalogueCount(const Disc& disc, int drive) {
  // A 31-file disc has no second catalogue, so whatever byte 773 holds is ignored.
  return IsWatford(disc, drive) ? RoundHalfEven(At(disc, drive, kSecondCountByte)) : 0;
}

int FileCount(const Disc& disc, int drive) {
  int bytes = At(disc, drive, kCountByte);
  // The two count bytes are added before rounding, so the total can differ from the two rounded
  // counts: 12 and 12 give 24, which is 3 files, while each alone gives 2, which is 4 in all.
  if (IsWatford(disc, drive)) bytes += At(disc, drive, kSecondCountByte);
  return RoundHalfEven(bytes);
}

int SectorCount(const Disc& disc, int drive) {
  // The low two bits of byte 262 are the high bits of the ten-bit count: 0x03 and 0x20 give 800.
  return (At(disc, drive, kBootByte) & 3) * 256 + At(disc, drive, kSectorsLowByte);
}

int SlotOffset(int catalogue, int slot) {
  // The first 8 bytes of each catalogue sector are not an entry, so slot 0 begins 8 bytes in; slot
  // 30 of the second catalogue lies at 512+8+240=760.
  return (catalogue == 0 ? 8 : kSecondCatalogueOffset + 8) + 8 * slot;
}

int EntryOffset(const Disc& disc, int drive, int index) {
  int c1 = FirstCatalogueCount(disc, drive);
  // Even the counts of a damaged disc (up to 32 per catalogue) keep this inside the drive.
  return index < c1 ? SlotOffset(0, index) : SlotOffset(1, index - c1);
}

namespace {

// Where an entry's file lies, without decoding its name: the checks and the sector map run
// over every entry of every image a listing opens.
struct Extent {
  uint32_t start = 0;
  uint32_t sectors = 1;
};

Extent EntryExtent(const Disc& disc, int drive, int index) {
  const uint8_t* info = disc.Drive(drive).data() + EntryOffset(disc, drive, index) + kInfoOffset;
  const uint8_t mixed = info[6];
  const uint32_t length = info[4] | (info[5] << 8) | (((mixed >> 4) & 3u) << 16);
  // Same packing as DecodeEntry: bits 4-5 of byte 6 extend the length to 18 bits, and bits 0-1
  // extend the start to 10. For example, 0x13 sets length bit 16 and adds 768 to the start.
  return {info[7] | ((mixed & 3u) << 8), SectorsOccupied(length)};
}

}  // namespace

CatalogueEntry DecodeEntry(const Disc& disc, int drive, int index) {
  auto slot = disc.Drive(drive);
  const uint8_t* name = slot.data() + EntryOffset(disc, drive, index);
  const uint8_t* info = name + kInfoOffset;
  CatalogueEntry e;
  e.index = index;
  // Bit 7 of the directory byte is the lock flag, so it is masked off here and read into locked
  // below.
  e.directory = static_cast<char>(name[7] & 0x7F);
  std::string n;
  for (int i = 0; i < 7; ++i) n.push_back(static_cast<char>(name[i] & 0x7F));
  e.name = TrimSpaces(n);
  e.locked = (name[7] & 0x80) != 0;
  uint8_t mixed = info[6];
  // Byte 6 packs the top two bits of each field: bits 0-1 start sector, 2-3 load, 4-5 length, 6-7
  // exec.
  e.load = info[0] | (info[1] << 8) | (((mixed >> 2) & 3u) << 16);
  e.exec = info[2] | (info[3] << 8) | (((mixed >> 6) & 3u) << 16);
  e.length = info[4] | (info[5] << 8) | (((mixed >> 4) & 3u) << 16);
  e.start = info[7] | ((mixed & 3u) << 8);
  e.sectors = SectorsOccupied(e.length);
  return e;
}

std::string EntryName(const Disc& disc, int drive, int index) {
  return DecodeEntry(disc, drive, index).FullName();
}

int FindEntry(const Disc& disc, int drive, const std::string& name) {
  const std::string wanted = UpperCase(name);
  int count = FileCount(disc, drive);
  for (int i = 0; i < count; ++i) {
    CatalogueEntry e = DecodeEntry(disc, drive, i);
    // A NUL directory ends the search even when the count lists more entries.
    if (e.directory == '\0') return -1;
    if (UpperCase(e.FullName()) == wanted) return i;
  }
  return -1;
}

std::optional<std::string> ShownName(const Disc& disc, int drive, int index) {
  const auto bytes = disc.Drive(drive);
  const int offset = EntryOffset(disc, drive, index);
  // An offset past the slot's end yields no name instead of a read outside the drive.
  if (offset < 0 || offset + 8 > kDriveSize) return std::nullopt;
  std::string name;
  for (int i = 0; i < 7; ++i) {
    const char c = static_cast<char>(bytes[offset + i] & 0x7F);
    if (c == '\r') break;
    name.push_back(c);
  }
  // Only a NUL as the first character stops the listing; a NUL later in the name is kept.
  if (!name.empty() && name[0] == '\0') return std::nullopt;
  while (!name.empty() && name.back() == ' ') name.pop_back();
  // For an all-space name find_first_not_of gives npos and everything is erased; otherwise only
  // the leading spaces go.
  name.erase(0, name.find_first_not_of(' ') == std::string::npos ? name.size()
                                                                 : name.find_first_not_of(' '));
  // The directory comes from byte 7 even when the name was cut short at a carriage return.
  return std::string(1, static_cast<char>(bytes[offset + 7] & 0x7F)) + "." + name;
}

std::string GetTitle(const Disc& disc, int drive) {
  auto slot = disc.Drive(drive);
  std::string title;
  for (int i = 0; i < kTitleLength; ++i) {
    // The title runs from the name sector into the information sector with bit 7 cleared; a NUL
    // ends it early.
    uint8_t b = slot[TitleOffset(i)] & 0x7F;
    if (b == 0) break;
    title.push_back(static_cast<char>(b));
  }
  return TrimSpaces(title);
}

int CycleNumber(const Disc& disc, int drive) {
  uint8_t b = At(disc, drive, kCycleByte);
  // Two BCD digits: 0x42 reads as 42.
  return (b >> 4) * 10 + (b & 0x0F);
}

int BootOption(const Disc& disc, int drive) { return (At(disc, drive, kBootByte) >> 4) & 3; }

bool CatalogueIsValid(const Disc& disc, int drive) {
  // A count above the side's sectors, or any one file longer than the whole side, fails the check;
  // an 18-bit length can claim up to 1,024 sectors.
  if (SectorCount(disc, drive) > kSectorsPerDrive) return false;
  const int count = FileCount(disc, drive);
  for (int i = 0; i < count; ++i) {
    if (EntryExtent(disc, drive, i).sectors > static_cast<uint32_t>(kSectorsPerDrive)) return false;
  }
  return true;
}

bool ReadCatalogue(Disc& disc, int drive, Notifier& notifier) {
  auto invalid = [&] {
    notifier.Show("Invalid Disc Format For Drive " + std::to_string(drive));
    // The side becomes a blank 80-track 31-file layout, and FormatDrive's call back into this
    // function rebuilds its gaps.
    FormatDrive(disc, drive, 80, false, notifier);
    return false;
  };
  if (!CatalogueIsValid(disc, drive)) return invalid();
  const int sector_count = SectorCount(disc, drive);

  std::array<bool, kMapSize> used{};
  const int count = FileCount(disc, drive);
  for (int i = 0; i < count; ++i) {
    const Extent e = EntryExtent(disc, drive, i);
    // Sectors beyond the map (a start sector up to 1,023) lie off the disc: nothing to mark.
    uint32_t end = std::min<uint32_t>(e.start + e.sectors, kMapSize);
    if (e.start < end) std::fill(used.begin() + e.start, used.begin() + end, true);
  }

  // Each gap is a maximal run of unused sectors, found a run at a time.
  auto& gaps = disc.gaps[drive];
  gaps.clear();
  const auto last = used.begin() + std::max(sector_count, 0);
  // The scan starts after the 2 or 4 catalogue sectors and stops at the sector count, and a count
  // of 0 gives no gaps. For example, count 800 with files on sectors 2-9 and 20-29 gives the runs
  // {10,10} and {30,770}.
  auto s = used.begin() + std::min(CatalogueSectors(disc, drive), std::max(sector_count, 0));
  while ((s = std::find(s, last, false)) != last) {
    const auto run_end = std::find(s, last, true);
    gaps.push_back({static_cast<uint32_t>(s - used.begin()), static_cast<uint32_t>(run_end - s)});
    s = run_end;
  }
  return true;
}

void FormatDrive(Disc& disc, int drive, int tracks, bool sixty_two_file, Notifier& notifier) {
  // Cleared first, so a freshly blanked side counts as unchanged.
  disc.modified = false;
  auto slot = disc.Drive(drive);
  // A byte value, so that it is one memset and not a loop of 200 KB.
  std::fill_n(slot.begin(), tracks * kTrackSize, uint8_t{0});
  const int sectors = tracks * kSectorsPerTrack;
  // Split as SectorCount reads it: 800 sectors give 3 and 32, with the boot option bits left 0.
  slot[kBootByte] = static_cast<uint8_t>(sectors / 256);
  slot[kSectorsLowByte] = static_cast<uint8_t>(sectors % 256);
  if (sixty_two_file) {
    std::fill(slot.begin() + 512, slot.begin() + 520, 0xAA);
    // The 62-file layout repeats the count at 774-775, 512 bytes after the first catalogue's
    // 262-263.
    slot[774] = static_cast<uint8_t>(sectors / 256);
    slot[775] = static_cast<uint8_t>(sectors % 256);
  }
  // Rebuilds the gaps as one run from just after the catalogue sectors up to the sector count.
  ReadCatalogue(disc, drive, notifier);
}

void BumpCycleNumber(Disc& disc, int drive) {
  uint8_t& b = disc.Drive(drive)[kCycleByte];
  // BCD increment that wraps at 100: 0x09 becomes 0x10, and 0x99 becomes 0x00.
  int value = ((b >> 4) * 10 + (b & 0x0F) + 1) % 100;
  b = static_cast<uint8_t>(((value / 10) << 4) | (value % 10));
  disc.modified = true;
}

int LastUsedSector(const Disc& disc, int drive) {
  // With no files, the result is the last catalogue sector, 1 or 3.
  int last = CatalogueSectors(disc, drive) - 1;
  const int count = FileCount(disc, drive);
  for (int i = 0; i < count; ++i) {
    const Extent e = EntryExtent(disc, drive, i);
    if (e.start >= static_cast<uint32_t>(kSectorsPerDrive)) continue;  // off the side
    // A file at sector 790 of 20 sectors counts as reaching 799.
    const uint32_t end = std::min<uint32_t>(e.start + e.sectors, kSectorsPerDrive);
    last = std::max(last, static_cast<int>(end) - 1);
  }
  return last;
}

std::string SectorCountProblem(const Disc& disc, int drive) {
  const int sector_count = SectorCount(disc, drive);
  const int last = LastUsedSector(disc, drive);
  // Sectors run from 0 to count-1, so reaching the count itself is beyond it. The catalogue
  // sectors set a floor, so an empty side with count 0 is not flagged for files.
  const bool files_beyond = last >= std::max(sector_count, CatalogueSectors(disc, drive));
  // An empty side with count 0 gives "Side 0: sector count 0"; count 400 with files reaching 450
  // adds " but its files reach sector 450".
  if (sector_count != 0 && !files_beyond) return "";
  std::string text = "Side " + std::to_string(drive) + ": sector count " +
                     std::to_string(sector_count);
  if (files_beyond) text += " but its files reach sector " + std::to_string(last);
  return text;
}

uint32_t FreeSectors(const Disc& disc, int drive) {
  uint32_t free = 0;
  // Sums the table ReadCatalogue last built, not the catalogue bytes.
  for (const FreeRun& run : disc.gaps[drive]) free += run.length;
  return free;
}

std::string DriveSummary(const Disc& disc, int drive) {
  const int64_t free = FreeSectors(disc, drive);
  // Catalogue sectors count as used here, and 64-bit values keep the byte products from
  // overflowing.
  const int64_t used = SectorCount(disc, drive) - free;
  return DriveSummaryText(drive, FileCount(disc, drive), free * 256, used * 256);
}

std::string DriveSummaryText(int drive, int files, int64_t free_bytes, int64_t used_bytes) {
  return "Drive " + std::to_string(drive) + " : " + std::to_string(files) + " file(s),  " +
         std::to_string(free_bytes) + " Bytes Free,  " + std::to_string(used_bytes) + " Bytes Used";
}

std::string Hex(uint32_t value, int digits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text(digits, '0');
  // Fills from the right and drops the higher digits: Hex(0x12345, 4) gives "2345".
  for (int i = digits - 1; i >= 0; --i, value >>= 4) text[i] = kDigits[value & 0xF];
  return text;
}

uint32_t ParseHex(const std::string& text) {
  uint32_t value = 0;
  for (char c : text) {
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else
      break;
    // Parsing stops at the first non-hex character, so "1A2G" gives 0x1A2; past eight digits the
    // earliest digits shift out.
    value = (value << 4) | static_cast<uint32_t>(d);
  }
  return value;
}

std::string LoadText(uint32_t address) {
  // Only bits 16-17 form the high byte, with 3 shown as FF: 0x31900 gives "FF1900" and 0x11900
  // gives "011900".
  uint32_t high = (address >> 16) & 3;
  return (high == 3 ? std::string("FF") : Hex(high, 2)) + Hex(address & 0xFFFF, 4);
}

std::string LengthText(uint32_t length) { return Hex(length & 0x3FFFF, 6); }

std::string SectorText(uint32_t sector) { return Hex(sector & 0x3FF, 3); }

FileRow MakeRow(const CatalogueEntry& entry) {
  return {entry.FullName(),     LockText(entry.locked),   LoadText(entry.load),
          ExecText(entry.exec), LengthText(entry.length), SectorText(entry.start)};
}

}  // namespace sectorium
