/*
 * Tests the catalogue viewers ShowCat, ShowHeader, ShowEx and ShowMap, which render a disc's
 * catalogue or free-space table into a RecordingSink as CR-ended pieces with fixed-width columns.
 * Discs are built with FormatBlank, AddTestFile, SetTitle and SetBootOption. Some tests then write
 * catalogue bytes in disc.buffer directly, namely the cycle number at offset 260 and the first
 * name byte of an entry. The expected strings pin down column widths, sort order, blank-line
 * breaks and how the listing ends on a marker byte.
 */
#include "viewers/catalogue_listings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/file_ops.h"
#include "recording_sink.h"

namespace sectorium::viewers {
namespace {

using testing::AddTestFile;
using testing::FormatBlank;
using testing::RecordingSink;

// $.!BOOT (locked), $.MENU and A.PROG, titled GAMES, cycle 9, boot option 3.
void MakeGamesDisc(Disc& disc) {
  FormatBlank(disc);
  AddTestFile(disc, 0, "$.MENU", std::vector<uint8_t>(300, 1));
  AddTestFile(disc, 0, "A.PROG", {2});
  AddTestFile(disc, 0, "$.!BOOT", std::vector<uint8_t>(16, 3), "001900", true);
  RecordingNotifier notifier;
  SetTitle(disc, 0, "GAMES", notifier);
  SetBootOption(disc, 0, 3);
  // ShowHeader prints this byte in hex without leading zeros, so 0x09 shows as "(9)".
  disc.buffer[260] = 0x09;
}

// The header holds the title and cycle, then the drive and boot option word, then the current
// directory and library, then a blank line.
const std::string kGamesHeader =
    "GAMES (9) FM\r"
    "Drive 0             Option 3 (Exec)\r"
    "Dir. :0.$           Lib. :0.$\r\r";

// $ files come first without prefix, two to a line, each field 20 characters wide, with L marking
// a locked file. Files in other directories follow a blank line with their directory prefix. The
// list ends with an empty line.
TEST(ShowCat, ListsTwoToALineWithABreakBeforeOtherDirectories) {
  Disc disc;
  MakeGamesDisc(disc);
  RecordingSink sink;
  ShowCat(disc, 0, sink);
  EXPECT_EQ(sink.Text(), kGamesHeader +
                             "    !BOOT    L      "
                             "    MENU            \r"
                             "\r"
                             "  A.PROG            \r"
                             "\r");
  EXPECT_EQ(sink.caption, "*CAT");
  EXPECT_EQ(sink.file_name, "");
  EXPECT_TRUE(sink.stop);
  EXPECT_EQ(sink.closes, 0);
}

TEST(ShowCat, EndsAHalfLineBeforeTheDirectoryBreak) {
  Disc disc;
  FormatBlank(disc);
  AddTestFile(disc, 0, "$.ONE", {1});
  AddTestFile(disc, 0, "B.TWO", {1});
  RecordingSink sink;
  ShowCat(disc, 0, sink);
  std::string text = sink.Text();
  // With a single $ file the half-filled line is ended with CR before the directory break.
  EXPECT_EQ(text.substr(text.find("\r\r") + 2),
            "    ONE             \r"
            "\r"
            "  B.TWO             \r"
            "\r");
}

TEST(ShowCat, EmptyCatalogueGivesHeaderAndTwoEmptyLines) {
  Disc disc;
  FormatBlank(disc);
  RecordingSink sink;
  ShowCat(disc, 1, sink);
  // An empty title leaves the header starting " (0)". No entries gives just the closing "\r\r".
  EXPECT_EQ(sink.Text(),
            " (0) FM\r"
            "Drive 1             Option 0 (Off )\r"
            "Dir. :1.$           Lib. :1.$\r\r"
            "\r\r");
}

TEST(ShowHeader, CycleNumberAndBootOptionWords) {
  struct Case {
    uint8_t cycle;
    int option;
    std::string first;
    std::string second;
  };
  // The boot option word is padded to four characters, as in "Off " and "Run ". The cycle byte
  // 0x42 shows as "42".
  const std::vector<Case> cases = {
      {0x42, 0, " (42) FM\r", "Drive 0             Option 0 (Off )\r"},
      {0x09, 1, " (9) FM\r", "Drive 0             Option 1 (Load)\r"},
      {0x00, 2, " (0) FM\r", "Drive 0             Option 2 (Run )\r"},
      {0x99, 3, " (99) FM\r", "Drive 0             Option 3 (Exec)\r"},
  };
  for (const auto& c : cases) {
    Disc disc;
    FormatBlank(disc);
    SetBootOption(disc, 0, c.option);
    disc.buffer[260] = c.cycle;
    RecordingSink sink;
    ShowHeader(disc, 0, sink);
    // The header is three pieces; the third is the directory and library line.
    ASSERT_EQ(sink.pieces.size(), 3u);
    EXPECT_EQ(sink.pieces[0], c.first);
    EXPECT_EQ(sink.pieces[1], c.second);
  }
}

// ShowEx sorts by directory first, so $ comes before B. Names compare without case, so $.abc comes
// before $.ABD, because c comes before D.
TEST(ShowEx, SortsByDirectoryThenNameWithoutRegardToCase) {
  Disc disc;
  FormatBlank(disc);
  AddTestFile(disc, 0, "B.X", {1});
  AddTestFile(disc, 0, "$.ABD", {1});
  AddTestFile(disc, 0, "$.abc", std::vector<uint8_t>(0x123, 1), "FF1900", true);
  RecordingSink sink;
  ShowEx(disc, 0, sink);
  ASSERT_EQ(sink.pieces.size(), 3u);
  // B.X went in first at sector 2, $.ABD at 3, $.abc at 4.
  EXPECT_EQ(sink.pieces[0], "$.abc      L  FF1900  FF1900  000123  004\r");
  EXPECT_EQ(sink.pieces[1], "$.ABD         001900  001900  000001  003\r");
  EXPECT_EQ(sink.pieces[2], "B.X           001900  001900  000001  002\r");
  // Forty-one characters plus the closing CR.
  EXPECT_EQ(sink.pieces[0].size(), 42u);
  EXPECT_EQ(sink.pieces[0][11], 'L');
  EXPECT_EQ(sink.caption, "*EX");
  EXPECT_EQ(sink.file_name, "");
}

TEST(ShowEx, EmptyCatalogueGivesAnEmptyPane) {
  Disc disc;
  FormatBlank(disc);
  RecordingSink sink;
  ShowEx(disc, 0, sink);
  EXPECT_TRUE(sink.pieces.empty());
  // stop is set even when there is nothing to list.
  EXPECT_TRUE(sink.stop);
}

TEST(ShowEx, ListsBothCataloguesOfA62FileDiscInOneSortedList) {
  Disc disc;
  // The true argument gives a disc whose entries can overflow into a second catalogue. Files are
  // added from F32 down to F00, and the assertion checks that some reached the second catalogue.
  FormatBlank(disc, true);
  for (int i = 32; i >= 0; --i) {
    char name[8];
    std::snprintf(name, sizeof name, "$.F%02d", i);
    AddTestFile(disc, 0, name, {1});
  }
  ASSERT_GT(SecondCatalogueCount(disc, 0), 0);
  RecordingSink sink;
  ShowEx(disc, 0, sink);
  // Entries from both catalogues come out merged and sorted as one list, F00 to F32.
  ASSERT_EQ(sink.pieces.size(), 33u);
  for (int i = 0; i < 33; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "$.F%02d", i);
    EXPECT_EQ(sink.pieces[i].substr(0, 5), name);
  }
}

TEST(CatalogueListings, ANameStartingWithNulOrCrEndsTheEntries) {
  // 0x80 ends the entries just as NUL and CR do.
  for (uint8_t first : {uint8_t(0x00), uint8_t(0x80), uint8_t(0x0D)}) {
    Disc disc;
    MakeGamesDisc(disc);
    // Catalogue order is by descending start sector: $.!BOOT, A.PROG, $.MENU.
    disc.buffer[EntryOffset(disc, 0, 1)] = first;
    RecordingSink ex;
    ShowEx(disc, 0, ex);
    ASSERT_EQ(ex.pieces.size(), 1u) << int(first);
    EXPECT_EQ(ex.pieces[0].substr(0, 7), "$.!BOOT");
    RecordingSink cat;
    ShowCat(disc, 0, cat);
    EXPECT_EQ(cat.Text(), kGamesHeader + "    !BOOT    L      \r\r") << int(first);
  }
}

TEST(ShowMap, ListsTheFreeSpaceTable) {
  Disc disc;
  FormatBlank(disc);
  RecordingSink blank;
  ShowMap(disc, 0, blank);
  // Each gap is listed as a six-digit hex address and length. A blank disc has one gap, at 000002
  // with length 00031E.
  EXPECT_EQ(blank.Text(), "Address : Length\r000002  : 00031E\r");
  EXPECT_EQ(blank.caption, "Free Disc Space Map");
  // "FreeSpace" is the name later proposed when this listing is saved.
  EXPECT_EQ(blank.file_name, "FreeSpace");

  disc.gaps[0] = {{0x2A, 0x316}, {0x400, 1}};
  RecordingSink sink;
  ShowMap(disc, 0, sink);
  EXPECT_EQ(sink.pieces, (std::vector<std::string>{"Address : Length\r", "00002A  : 000316\r",
                                                   "000400  : 000001\r"}));

  // With no gaps only the heading line remains.
  disc.gaps[0].clear();
  RecordingSink full;
  ShowMap(disc, 0, full);
  EXPECT_EQ(full.Text(), "Address : Length\r");
}

// Events run inside ShowData; a command there may rebuild the table the map is listing.
TEST(ShowMap, ListsTheTableAsItWasWhenTheMapStarted) {
  Disc disc;
  FormatBlank(disc);
  disc.gaps[0] = {{0x10, 0x20}, {0x40, 0x50}};
  RecordingSink sink;
  // Replaces the table with 200 gaps while the listing is being shown.
  sink.during_show = [&disc](RecordingSink&) { disc.gaps[0].assign(200, {1, 1}); };
  ShowMap(disc, 0, sink);
  // The output still holds only the two gaps present when ShowMap began.
  EXPECT_EQ(sink.Text(), "Address : Length\r000010  : 000020\r000040  : 000050\r");
}

}  // namespace
}  // namespace sectorium::viewers
