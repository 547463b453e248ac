/*
 * Exercises the catalogue reader on hand-built side images. It covers the file count from the
 * count bytes, where each entry lives, how the 62-file marker changes the layout, how each field
 * and its text form is decoded, and how names and titles are cleaned for display. Further tests
 * cover the free-run table that ReadCatalogue builds, drive summaries, the reformatting of a side
 * with an invalid catalogue, 40-track formatting, cycle number steps and the last-used-sector
 * rules. FormattedDisc gives a formatted two-sided disc whose raw bytes are then edited through
 * Drive.
 */
#include "core/catalogue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "test_support.h"

namespace sectorium {
namespace {

using ::testing::ElementsAre;
using namespace sectorium::testing;

// first_count is the count from byte 261 alone. A second_byte of -1 means the standard layout,
// where byte 773 is never set.
struct CountCase {
  int first_byte;   // byte 261
  int second_byte;  // byte 773, or -1 for a standard disc
  int file_count;
  int first_count;
};

void PrintTo(const CountCase& c, std::ostream* os) { *os << c.first_byte << "+" << c.second_byte; }

class FileCountTest : public ::testing::TestWithParam<CountCase> {};

TEST_P(FileCountTest, CountBytesRoundHalvesToEven) {
  const CountCase& c = GetParam();
  // Giving a second byte asks for a disc formatted in the 62-file layout.
  auto disc = FormattedDisc(80, c.second_byte >= 0);
  disc->Drive(0)[261] = static_cast<uint8_t>(c.first_byte);
  if (c.second_byte >= 0) disc->Drive(0)[773] = static_cast<uint8_t>(c.second_byte);
  EXPECT_EQ(FileCount(*disc, 0), c.file_count);
  EXPECT_EQ(FirstCatalogueCount(*disc, 0), c.first_count);
}

INSTANTIATE_TEST_SUITE_P(Counts, FileCountTest,
                         ::testing::Values(CountCase{0, -1, 0, 0}, CountCase{4, -1, 0, 0},
                                           CountCase{12, -1, 2, 2}, CountCase{13, -1, 2, 2},
                                           CountCase{20, -1, 2, 2}, CountCase{28, -1, 4, 4},
                                           CountCase{248, -1, 31, 31}, CountCase{255, -1, 32, 32},
                                           // The total of both bytes is rounded once.
                                           CountCase{4, 4, 1, 0}, CountCase{248, 16, 33, 31},
                                           CountCase{248, 248, 62, 31}));

TEST(CatalogueTest, SecondCatalogueFollowsTheFirstInIndexOrder) {
  auto disc = FormattedDisc(80, true);
  // 31 entries fill the first catalogue and 2 more go to the second, 33 in all.
  disc->Drive(0)[261] = 31 * 8;
  disc->Drive(0)[773] = 2 * 8;
  PutRawEntry(*disc, 0, 1, 0, {'W', "SECOND", 100, 10});
  ASSERT_EQ(FileCount(*disc, 0), 33);
  // Index 30 is the last in the first catalogue, at 8 + 8 × 30 = 248. Index 31 moves to the second
  // catalogue at 512 + 8 = 520, and each later entry is 8 bytes further on.
  EXPECT_EQ(EntryOffset(*disc, 0, 30), 8 + 8 * 30);
  EXPECT_EQ(EntryOffset(*disc, 0, 31), 520);
  EXPECT_EQ(EntryOffset(*disc, 0, 32), 528);
  EXPECT_EQ(EntryName(*disc, 0, 31), "W.SECOND");
  EXPECT_EQ(DecodeEntry(*disc, 0, 31).start, 100u);
}

TEST(CatalogueTest, MarkerNeedsAllEightBytes) {
  auto disc = FormattedDisc(80, true);
  EXPECT_TRUE(IsWatford(*disc, 0));
  EXPECT_EQ(CatalogueSectors(*disc, 0), 4);
  // Changing the last marker byte is enough to make the side a standard one with a two-sector
  // catalogue.
  disc->Drive(0)[519] = 0xAB;
  EXPECT_FALSE(IsWatford(*disc, 0));
  EXPECT_EQ(CatalogueSectors(*disc, 0), 2);
  // Byte 773 means nothing on a standard disc.
  disc->Drive(0)[773] = 80;
  EXPECT_EQ(FileCount(*disc, 0), 0);
}

TEST(CatalogueTest, DecodesEveryFieldFromItsBits) {
  auto disc = FormattedDisc();
  // The values reach into the top bits of each field: 0x2AB for the start sector, and 18-bit load,
  // exec and length values. Decoding must keep every one of those bits.
  RawEntry raw{'A', " NAME  ", 0x2AB, 0x2FEDC, 0x31234, 0x15678, true};
  PutRawEntry(*disc, 0, 0, 0, raw);
  disc->Drive(0)[261] = 8;
  // Bit 7 of the name bytes is ignored when read.
  disc->Drive(0)[9] |= 0x80;
  CatalogueEntry e = DecodeEntry(*disc, 0, 0);
  EXPECT_EQ(e.directory, 'A');
  // The name loses its leading and trailing spaces, and the set lock flag shows as L.
  EXPECT_EQ(e.name, "NAME");
  EXPECT_EQ(e.FullName(), "A.NAME");
  EXPECT_TRUE(e.locked);
  EXPECT_EQ(e.load, 0x31234u);
  EXPECT_EQ(e.exec, 0x15678u);
  EXPECT_EQ(e.length, 0x2FEDCu);
  EXPECT_EQ(e.start, 0x2ABu);
  // 0x2FEDC bytes round up to whole sectors using (length − 1) / 256 + 1.
  EXPECT_EQ(e.sectors, (0x2FEDCu - 1) / 256 + 1);
  FileRow row = MakeRow(e);
  EXPECT_EQ(row.name, "A.NAME");
  EXPECT_EQ(row.attr, "L");
  // A load address with both bits 16 and 17 set gets an FF prefix, so 0x31234 becomes FF1234. Exec
  // 0x15678 has only bit 16 set and stays 015678.
  EXPECT_EQ(row.load, "FF1234");
  EXPECT_EQ(row.exec, "015678");
  EXPECT_EQ(row.size, "02FEDC");
  EXPECT_EQ(row.sector, "2AB");
}

TEST(CatalogueTest, TextRenderings) {
  EXPECT_EQ(LoadText(0x31900), "FF1900");
  EXPECT_EQ(LoadText(0x21900), "021900");
  EXPECT_EQ(LoadText(0x0FFFF), "00FFFF");
  EXPECT_EQ(ExecText(0x38023), "FF8023");
  EXPECT_EQ(LengthText(0x31900), "031900");  // lengths have no "FF" form
  EXPECT_EQ(SectorText(0x3FF), "3FF");
  EXPECT_EQ(SectorText(2), "002");
  EXPECT_EQ(LockText(true), "L");
  EXPECT_EQ(LockText(false), " ");
}

TEST(CatalogueTest, ZeroLengthFileOccupiesOneSector) {
  auto disc = FormattedDisc();
  // An empty file still takes one whole sector, sector 2 right after the catalogue, so free space
  // starts at 3.
  AddBytes(*disc, 0, "$.EMPTY", {});
  EXPECT_EQ(DecodeEntry(*disc, 0, 0).sectors, 1u);
  ASSERT_EQ(disc->gaps[0].size(), 1u);
  EXPECT_EQ(disc->gaps[0][0].start, 3u);
  EXPECT_EQ(LastUsedSector(*disc, 0), 2);
}

TEST(CatalogueTest, FindEntryIgnoresCaseAndStopsAtNulDirectory) {
  auto disc = FormattedDisc();
  PutRawCatalogue(*disc, 0,
                  {{'$', "GAME", 30, 10}, {'\0', "HIDDEN", 20, 10}, {'$', "LATER", 10, 10}});
  // Name lookup ignores case. An entry whose directory byte is NUL ends the search, so LATER,
  // which comes after it, is never found.
  EXPECT_EQ(FindEntry(*disc, 0, "$.game"), 0);
  EXPECT_EQ(FindEntry(*disc, 0, "$.GAME"), 0);
  EXPECT_EQ(FindEntry(*disc, 0, "$.LATER"), -1);
  EXPECT_EQ(FindEntry(*disc, 0, "$.NONE"), -1);
  // A locked NUL directory (byte 0x80) hides the rest just the same.
  disc->Drive(0)[8 + 8 + 7] = 0x80;
  EXPECT_EQ(FindEntry(*disc, 0, "$.LATER"), -1);
}

TEST(CatalogueTest, ShownNamesAreMaskedCutAtReturnTrimmedAndEndAtNul) {
  auto disc = FormattedDisc();
  PutRawCatalogue(*disc, 0, {{'$', "GAME", 30, 10}, {'$', "AB", 20, 10}, {'$', "X", 10, 10}});
  auto d = disc->Drive(0);
  d[8 + 0] |= 0x80;  // bit 7 of a name byte is no part of the name
  d[8 + 7] |= 0x80;  // nor of the directory (it locks the file)
  d[16 + 2] = '\r';  // "AB" ends at a carriage return...
  d[16 + 3] = 'Z';   // ...and what follows it is never shown
  EXPECT_EQ(ShownName(*disc, 0, 0), "$.GAME");
  EXPECT_EQ(ShownName(*disc, 0, 1), "$.AB");
  d[24] = 0;  // a name starting with NUL ends the listing
  EXPECT_EQ(ShownName(*disc, 0, 2), std::nullopt);
}

TEST(CatalogueTest, TitleIsCutAtNulMaskedAndTrimmed) {
  auto disc = FormattedDisc();
  auto d = disc->Drive(0);
  const std::string title = " GAMES DISC1";
  // The title's first 8 characters sit at the start of sector 0 and the other 4 at bytes 256 to
  // 259, so index i ≥ 8 goes to 248 + i.
  for (int i = 0; i < 12; ++i) d[i < 8 ? i : 248 + i] = static_cast<uint8_t>(title[i]);
  EXPECT_EQ(GetTitle(*disc, 0), "GAMES DISC1");
  d[2] |= 0x80;  // bit 7 is not part of a character
  EXPECT_EQ(GetTitle(*disc, 0), "GAMES DISC1");
  // A NUL at byte 6 ends the title, leaving " GAMES", which trims to GAMES.
  d[6] = 0;
  EXPECT_EQ(GetTitle(*disc, 0), "GAMES");
}

TEST(CatalogueTest, FreeSpaceTableListsMaximalRunsInOrder) {
  auto disc = FormattedDisc();
  // Files at 10-14, 30 (empty) and 31-32; an overlapping entry at 12-15 and one beyond the
  // sector count add nothing but their own sectors.
  PutRawCatalogue(*disc, 0,
                  {{'$', "C", 31, 512},
                   {'$', "B", 30, 0},
                   {'$', "OVER", 12, 4 * 256},
                   {'$', "A", 10, 5 * 256},
                   {'$', "FAR", 1000, 256}});
  // Sectors 0–1 hold the catalogue and 2–9 are free. A (10–14) and OVER (12–15) use up to 15,
  // leaving 16–29 free. Empty B still takes 30 and C takes 31–32, so the last run is 33 to 799,
  // 767 sectors; FAR adds nothing within the side.
  RecordingNotifier notes;
  ASSERT_TRUE(ReadCatalogue(*disc, 0, notes));
  EXPECT_TRUE(notes.messages.empty());
  std::vector<std::pair<uint32_t, uint32_t>> runs;
  for (const FreeRun& r : disc->gaps[0]) runs.push_back({r.start, r.length});
  EXPECT_THAT(
      runs, ElementsAre(std::pair<uint32_t, uint32_t>{2, 8}, std::pair<uint32_t, uint32_t>{16, 14},
                        std::pair<uint32_t, uint32_t>{33, 767}));
  // The last used sector is 32, the end of C; FAR, which starts off the side, does not count.
  EXPECT_EQ(LastUsedSector(*disc, 0), 32);
}

TEST(CatalogueTest, BlankDiscHasOneRunAndItsSummary) {
  auto disc = FormattedDisc();
  // A blank standard side has one free run of 798 sectors, starting at sector 2.
  ASSERT_EQ(disc->gaps[1].size(), 1u);
  EXPECT_EQ(disc->gaps[1][0].start, 2u);
  EXPECT_EQ(disc->gaps[1][0].length, 798u);
  EXPECT_EQ(DriveSummary(*disc, 0), "Drive 0 : 0 file(s),  204288 Bytes Free,  512 Bytes Used");
  EXPECT_EQ(DriveSummary(*disc, 1), "Drive 1 : 0 file(s),  204288 Bytes Free,  512 Bytes Used");
  // 300 bytes need 2 sectors, so Used grows from 512 to 1024 bytes and Free drops by 512.
  AddBytes(*disc, 1, "$.A", Pattern(300, 1));
  EXPECT_EQ(DriveSummary(*disc, 1), "Drive 1 : 1 file(s),  203776 Bytes Free,  1024 Bytes Used");
}

TEST(CatalogueTest, InvalidSectorCountReformatsOnlyThatDrive) {
  auto disc = FormattedDisc();
  AddBytes(*disc, 0, "$.KEEP", Pattern(1000, 2));
  AddBytes(*disc, 1, "$.GONE", Pattern(1000, 3));
  // Bytes 262 and 263 hold the high and low parts of the sector count. 0x321 is 801, more than the
  // 800 sectors a side holds.
  disc->Drive(1)[262] = 0x03;
  disc->Drive(1)[263] = 0x21;  // 801 sectors
  RecordingNotifier notes;
  // The invalid side is reformatted as a blank 800-sector side with no files, and a message names
  // the drive. The other side and the modified flag are left alone.
  EXPECT_FALSE(ReadCatalogue(*disc, 1, notes));
  EXPECT_THAT(notes.messages, ElementsAre(Message{"Invalid Disc Format For Drive 1", "Sectorium"}));
  EXPECT_EQ(SectorCount(*disc, 1), 800);
  EXPECT_EQ(FileCount(*disc, 1), 0);
  EXPECT_FALSE(disc->modified);
  EXPECT_EQ(FileBytes(*disc, 0, "$.KEEP"), Pattern(1000, 2));
}

TEST(CatalogueTest, EntryLongerThan800SectorsIsInvalid) {
  auto disc = FormattedDisc();
  // 204800 bytes are exactly 800 sectors. One byte more needs 801 sectors, which is invalid.
  PutRawEntry(*disc, 0, 0, 0, {'$', "WHOLE", 0, 204800});
  disc->Drive(0)[261] = 8;
  RecordingNotifier notes;
  EXPECT_TRUE(ReadCatalogue(*disc, 0, notes)) << "exactly 800 sectors is still a disc";
  PutRawEntry(*disc, 0, 0, 0, {'$', "HUGE", 0, 204801});
  EXPECT_FALSE(ReadCatalogue(*disc, 0, notes));
  EXPECT_THAT(Texts(notes), ElementsAre("Invalid Disc Format For Drive 0"));
  EXPECT_EQ(FileCount(*disc, 0), 0);
}

TEST(CatalogueTest, FortyTrackFormatLeavesTheRestOfTheSlot) {
  auto disc = NewDisc();
  std::fill(disc->buffer.begin(), disc->buffer.end(), 0x5A);
  RecordingNotifier notes;
  disc->modified = true;
  FormatDrive(*disc, 0, 40, true, notes);
  auto d = disc->Drive(0);
  EXPECT_FALSE(disc->modified);
  // Bytes 262 and 263, and their copies at 774 and 775, hold 0x190 = 400 sectors, and marker bytes
  // 512 to 519 read 0xAA.
  EXPECT_EQ(d[262], 1);
  EXPECT_EQ(d[263], 0x90);
  EXPECT_EQ(d[774], 1);
  EXPECT_EQ(d[775], 0x90);
  for (int i = 512; i < 520; ++i) EXPECT_EQ(d[i], 0xAA);
  EXPECT_EQ(d[0], 0);
  // Only the first 40 tracks are cleared; the rest of the slot and side 1 keep their 0x5A fill.
  EXPECT_EQ(d[40 * kTrackSize - 1], 0);
  EXPECT_EQ(d[40 * kTrackSize], 0x5A);
  EXPECT_EQ(disc->Drive(1)[0], 0x5A);
  EXPECT_EQ(SectorCount(*disc, 0), 400);
  ASSERT_EQ(disc->gaps[0].size(), 1u);
  // The free run starts after the four catalogue sectors and runs from 4 to 399, 396 sectors.
  EXPECT_EQ(disc->gaps[0][0].start, 4u);
  EXPECT_EQ(disc->gaps[0][0].length, 396u);
}

struct CycleCase {
  uint8_t before;
  uint8_t after;
};

void PrintTo(const CycleCase& c, std::ostream* os) { *os << int{c.before}; }

class CycleNumberTest : public ::testing::TestWithParam<CycleCase> {};

TEST_P(CycleNumberTest, StepsAsTwoDecimalDigits) {
  auto disc = FormattedDisc(80, true);
  // Byte 260 holds the cycle number. Byte 772 is set to 0x42 so the test can show it is not
  // touched.
  disc->Drive(0)[260] = GetParam().before;
  disc->Drive(0)[772] = 0x42;
  BumpCycleNumber(*disc, 0);
  EXPECT_EQ(disc->Drive(0)[260], GetParam().after);
  EXPECT_EQ(disc->Drive(0)[772], 0x42) << "only the first catalogue's byte is stepped";
  EXPECT_TRUE(disc->modified);
}

// Valid BCD steps by one decimal, and 0x99 wraps to 0x00. The invalid inputs fit a step that adds
// one, then adds 6 to each digit that carried. 0x1F + 1 = 0x20 with a low carry, and adding 6
// gives 0x26; 0xFF + 1 carries out of both digits, giving 0x00 + 0x66 = 0x66.
INSTANTIATE_TEST_SUITE_P(Bcd, CycleNumberTest,
                         ::testing::Values(CycleCase{0x00, 0x01}, CycleCase{0x09, 0x10},
                                           CycleCase{0x42, 0x43}, CycleCase{0x98, 0x99},
                                           CycleCase{0x99, 0x00}, CycleCase{0x1F, 0x26},
                                           CycleCase{0xFF, 0x66}));

TEST(CatalogueTest, LastUsedSectorCountsEveryListedFileWhateverTheSectorCount) {
  auto disc = FormattedDisc();
  // On a blank side, the last used sector is the last catalogue sector: 1 for the standard layout
  // and 3 for the 62-file one.
  EXPECT_EQ(LastUsedSector(*disc, 0), 1);
  EXPECT_EQ(SectorCountProblem(*disc, 0), "");
  EXPECT_EQ(LastUsedSector(*FormattedDisc(80, true), 0), 3);
  // A file that starts off the side does not count; one that runs past its end counts up to
  // the side's last sector.
  PutRawCatalogue(*disc, 0, {{'$', "FAR", 1023, 256}, {'$', "LOW", 40, 1}});
  // FAR at 1023 is off the side and ignored, so LOW at 40 is the last used sector.
  EXPECT_EQ(LastUsedSector(*disc, 0), 40);
  PutRawCatalogue(*disc, 0,
                  {{'$', "FAR", 1023, 256}, {'$', "ACROSS", 795, 10 * 256}, {'$', "LOW", 40, 1}});
  // ACROSS would reach sector 804, but it counts only up to 799, the side's last sector.
  EXPECT_EQ(LastUsedSector(*disc, 0), 799);
  EXPECT_EQ(SectorCountProblem(*disc, 0), "");

  // Counts that foreign tools write: every listed file still counts, and the count is named.
  struct Case {
    int sector_count;
    std::vector<RawEntry> files;
    int last;
    std::string problem;
  };
  // A takes sectors 2–4 and B, at 1270 bytes, takes 5 sectors, 5–9, so the files reach sector 9.
  // Counts of 0 and 6 are below that and are named as problems, while 10 covers it.
  const Case cases[] = {
      {0, {}, 1, "Side 0: sector count 0"},
      {0, {{'$', "A", 2, 3 * 256}, {'$', "B", 5, 5 * 256 - 10}}, 9,
       "Side 0: sector count 0 but its files reach sector 9"},
      {6, {{'$', "A", 2, 3 * 256}, {'$', "B", 5, 5 * 256 - 10}}, 9,
       "Side 0: sector count 6 but its files reach sector 9"},
      {10, {{'$', "A", 2, 3 * 256}, {'$', "B", 5, 5 * 256 - 10}}, 9, ""},
      {400, {{'$', "A", 2, 3 * 256}}, 4, ""},
  };
  for (const Case& c : cases) {
    auto side = FormattedDisc();
    PutRawCatalogue(*side, 0, c.files);
    // The count's high part goes to kBootByte and its low part to kSectorsLowByte.
    side->Drive(0)[kBootByte] = static_cast<uint8_t>(c.sector_count >> 8);
    side->Drive(0)[kSectorsLowByte] = static_cast<uint8_t>(c.sector_count & 0xFF);
    EXPECT_EQ(LastUsedSector(*side, 0), c.last) << c.sector_count;
    EXPECT_EQ(SectorCountProblem(*side, 0), c.problem) << c.sector_count;
  }
}

TEST(CatalogueTest, HexHelpers) {
  EXPECT_EQ(Hex(0x123, 6), "000123");
  // Hex keeps only as many low digits as the width allows. ParseHex reads hex digits in either
  // case and stops at the first other character, giving 0 when there are no hex digits.
  EXPECT_EQ(Hex(0x1234567, 6), "234567");
  EXPECT_EQ(ParseHex("1aF"), 0x1AFu);
  EXPECT_EQ(ParseHex("12G4"), 0x12u);
  EXPECT_EQ(ParseHex("G"), 0u);
  EXPECT_EQ(ParseHex(""), 0u);
}

}  // namespace
}  // namespace sectorium
