// The DFS catalogue of one drive slot: the standard 31-file layout in sectors 0-1 and the
// Watford 62-file second catalogue in sectors 2-3. Nothing is cached: every call decodes the
// bytes afresh, except the free-space table that ReadCatalogue rebuilds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/disc.h"

namespace sectorium {

struct CatalogueEntry {
  int index = 0;
  char directory = '$';
  std::string name;  // up to 7 characters, trimmed
  bool locked = false;
  uint32_t load = 0;    // 18 bits
  uint32_t exec = 0;    // 18 bits
  uint32_t length = 0;  // 18 bits
  uint32_t start = 0;   // 10 bits
  uint32_t sectors = 1;  // sectors occupied, 1 for an empty file

  std::string FullName() const { return std::string(1, directory) + "." + name; }
};

// The texts that the file list, the .INF files, the listings and the dialogs all show.
struct FileRow {
  std::string name;  // full name, e.g. "$.!BOOT"
  std::string attr;  // LockText
  std::string load;
  std::string exec;
  std::string size;
  std::string sector;
};

inline constexpr int kEntriesPerCatalogue = 31;
inline constexpr int kSecondCatalogueOffset = 512;

// Offsets within a drive slot.
inline constexpr int kCycleByte = 260;
inline constexpr int kCountByte = 261;  // entries x 8 of the first catalogue
inline constexpr int kBootByte = 262;   // boot option and the sector count's high bits
inline constexpr int kSectorsLowByte = 263;
inline constexpr int kSecondCountByte = 773;  // entries x 8 of the second catalogue
// The information slot of an entry lies this far after its name slot.
inline constexpr int kInfoOffset = 256;
inline constexpr int kSlotBytes = 8;
inline constexpr int kTitleLength = 12;
// Title characters 1-8 lead the name sector, 9-12 the information sector.
inline constexpr int TitleOffset(int k) { return k < 8 ? k : 256 + (k - 8); }

bool IsWatford(const Disc& disc, int drive);
int CatalogueSectors(const Disc& disc, int drive);
// Entry count of the first catalogue (byte 261 / 8, halves to even) and of the second.
int FirstCatalogueCount(const Disc& disc, int drive);
int SecondCatalogueCount(const Disc& disc, int drive);
int FileCount(const Disc& disc, int drive);
int SectorCount(const Disc& disc, int drive);
// Offset of the 8-byte name slot of an entry, relative to the drive's base; the information
// slot is always 256 bytes further on. Valid for 0 <= index < FileCount.
int EntryOffset(const Disc& disc, int drive, int index);
// Offset of slot `slot` of the first (catalogue 0) or second (catalogue 1) catalogue.
int SlotOffset(int catalogue, int slot);
CatalogueEntry DecodeEntry(const Disc& disc, int drive, int index);
std::string EntryName(const Disc& disc, int drive, int index);
// Case-insensitive; an entry with a NUL directory character ends the search. -1 when absent.
int FindEntry(const Disc& disc, int drive, const std::string& name);
// The name a listing shows for entry `index`: the directory and the seven name bytes with bit 7
// cleared, the name cut at a carriage return and the spaces around it dropped. None when the
// name starts with a NUL byte: the listing ends there.
std::optional<std::string> ShownName(const Disc& disc, int drive, int index);
std::string GetTitle(const Disc& disc, int drive);
int CycleNumber(const Disc& disc, int drive);  // decoded as two BCD digits
int BootOption(const Disc& disc, int drive);   // 0 off, 1 load, 2 run, 3 exec

// Validates the catalogue and rebuilds the free-space table. An invalid catalogue is reported
// ("Invalid Disc Format For Drive N") and replaced by a blank 80-track disc; returns false then.
bool ReadCatalogue(Disc& disc, int drive, Notifier& notifier);
// The test ReadCatalogue applies, without formatting a side that fails it.
bool CatalogueIsValid(const Disc& disc, int drive);
// Writes a blank 40- or 80-track disc into a drive slot and clears the changed flag.
void FormatDrive(Disc& disc, int drive, int tracks, bool sixty_two_file, Notifier& notifier);
void BumpCycleNumber(Disc& disc, int drive);
// Highest sector the catalogue or any listed file occupies, whatever the sector count says:
// foreign tools leave counts of 0 or short of the files, and a save that trusted them would
// cut files off. A file's sectors past the side's 800 do not count.
int LastUsedSector(const Disc& disc, int drive);
// Why the side's sector count is implausible (0, or short of what its own files reach), in
// the words the user reads; empty when it is not.
std::string SectorCountProblem(const Disc& disc, int drive);
uint32_t FreeSectors(const Disc& disc, int drive);
std::string DriveSummary(const Disc& disc, int drive);
// The summary's text for its numbers.
std::string DriveSummaryText(int drive, int files, int64_t free_bytes, int64_t used_bytes);

std::string LoadText(uint32_t address);  // also ExecText: "FF" for high bits 3
inline std::string ExecText(uint32_t address) { return LoadText(address); }
std::string LengthText(uint32_t length);
std::string SectorText(uint32_t sector);
inline std::string LockText(bool locked) { return locked ? "L" : " "; }
FileRow MakeRow(const CatalogueEntry& entry);

// Upper-case hexadecimal, zero-padded, keeping the last `digits` digits.
std::string Hex(uint32_t value, int digits);
// Reads the leading hexadecimal digits of a text as an unsigned number (none gives 0).
uint32_t ParseHex(const std::string& text);

}  // namespace sectorium
