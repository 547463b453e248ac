/*
 * Tests that splitting a double-sided image writes each side as its own NAME_A.ssd and NAME_B.ssd,
 * cut after that side's last used sector, in both layouts. Source images are built with the
 * program's own format and add operations and serialised by DoubleSidedBytes. Each output is
 * reloaded through LoadSsd and its files are compared with the Pattern bytes that went in.
 * SplitFolder repeats the split over the folder's .dsd files in name order, reporting progress
 * through SplitProgress and failures through the notifier, and leaves the working Disc formatted
 * blank with modified still false.
 */
#include "core/split.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/image_file.h"
#include "test_support.h"

namespace sectorium {
namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;
using namespace sectorium::testing;

// A double-sided image with `a` bytes of file on side 0 and `b` on side 1.
std::vector<uint8_t> DoubleSidedImage(size_t a, size_t b, bool interleaved, uint8_t tag = 0) {
  // Side 1's file gets tag + 1, so its bytes differ from side 0's even at equal lengths.
  auto disc = FormattedDisc();
  if (a > 0) AddBytes(*disc, 0, "$.SIDE0", Pattern(a, tag));
  if (b > 0) AddBytes(*disc, 1, "$.SIDE1", Pattern(b, tag + 1));
  return DoubleSidedBytes(*disc, interleaved);
}

std::unique_ptr<Disc> LoadSsd(const std::string& path) {
  auto disc = NewDisc();
  RecordingNotifier notes;
  // Exactly one side and no notices: an output that loads only with a warning fails here.
  EXPECT_EQ(LoadImage(*disc, path, true, notes, nullptr), 1) << path;
  EXPECT_TRUE(notes.messages.empty()) << path;
  return disc;
}

TEST(SplitTest, EachSideIsTrimmedAfterItsOwnLastUsedSector) {
  for (bool interleaved : {true, false}) {
    ScratchDir src, dest;
    WriteBytes(src / "GAMES.dsd", DoubleSidedImage(3000, 700, interleaved));
    auto disc = NewDisc();
    std::string error;
    ASSERT_TRUE(SplitDsdFile(*disc, src.path(), dest.path(), "GAMES.dsd", interleaved, &error))
        << error;
    // 3000 bytes need 12 sectors (11.7 rounded up) and 700 need 3, each after the two catalogue
    // sectors, giving 14 and 5 sectors.
    EXPECT_EQ(ReadBytes(dest / "GAMES_A.ssd").size(), (2u + 12) * 256);
    EXPECT_EQ(ReadBytes(dest / "GAMES_B.ssd").size(), (2u + 3) * 256);
    EXPECT_EQ(FileBytes(*LoadSsd(dest / "GAMES_A.ssd"), 0, "$.SIDE0"), Pattern(3000, 0));
    EXPECT_EQ(FileBytes(*LoadSsd(dest / "GAMES_B.ssd"), 0, "$.SIDE1"), Pattern(700, 1));
    // The split works through the Disc it is given, yet leaves it unmodified.
    EXPECT_FALSE(disc->modified);
  }
}

TEST(SplitTest, ASideWhoseSectorCountFallsShortKeepsEveryFile) {
  // ONE takes sectors 2-4 (600 bytes) and TWO 5-8 (1000 bytes), yet side 0's sector-count bytes
  // are cleared; side 1's THREE fills 2-9 while its low count byte is 3.
  auto disc = FormattedDisc();
  PutRawCatalogue(*disc, 0, {{'$', "ONE", 2, 600}, {'$', "TWO", 5, 1000}});
  disc->Drive(0)[kBootByte] = 0;
  disc->Drive(0)[kSectorsLowByte] = 0;
  PutRawCatalogue(*disc, 1, {{'$', "THREE", 2, 2000}});
  disc->Drive(1)[kBootByte] = 0;
  disc->Drive(1)[kSectorsLowByte] = 3;
  const auto one = FileBytes(*disc, 0, "$.ONE");
  const auto two = FileBytes(*disc, 0, "$.TWO");
  const auto three = FileBytes(*disc, 1, "$.THREE");
  ScratchDir src, dest;
  WriteBytes(src / "ODD.dsd", DoubleSidedBytes(*disc, true));
  auto work = NewDisc();
  std::string error;
  ASSERT_TRUE(SplitDsdFile(*work, src.path(), dest.path(), "ODD.dsd", true, &error)) << error;
  // Lengths follow the files, not the claimed counts: side 0 ends after sector 8, giving 9
  // sectors, and side 1 after sector 9, giving 10.
  EXPECT_EQ(ReadBytes(dest / "ODD_A.ssd").size(), 9u * 256);
  EXPECT_EQ(ReadBytes(dest / "ODD_B.ssd").size(), 10u * 256);
  EXPECT_EQ(FileBytes(*LoadSsd(dest / "ODD_A.ssd"), 0, "$.ONE"), one);
  EXPECT_EQ(FileBytes(*LoadSsd(dest / "ODD_A.ssd"), 0, "$.TWO"), two);
  EXPECT_EQ(FileBytes(*LoadSsd(dest / "ODD_B.ssd"), 0, "$.THREE"), three);
}

TEST(SplitTest, EmptyCatalogueGivesTwoSectorsAndAZeroSideOne) {
  ScratchDir src, dest;
  std::vector<uint8_t> image = DoubleSidedImage(0, 0, true);
  // Side 1 all zero: file track 1 is its track 0 when interleaved.
  std::fill(image.begin() + kTrackSize, image.begin() + 2 * kTrackSize, 0);
  WriteBytes(src / "EMPTY.DSD", image);
  auto disc = NewDisc();
  std::string error;
  ASSERT_TRUE(SplitDsdFile(*disc, src.path(), dest.path(), "EMPTY.DSD", true, &error)) << error;
  // With no files, the last used sector is the catalogue's second, so side 0 comes out as two
  // sectors.
  EXPECT_EQ(ReadBytes(dest / "EMPTY_A.ssd").size(), 512u);
  // The zero side keeps both its catalogue sectors, so it loads again with its sector count 0.
  EXPECT_EQ(ReadBytes(dest / "EMPTY_B.ssd"), std::vector<uint8_t>(512, 0));
}

TEST(SplitTest, SideClaimingMoreThan800SectorsIsSkipped) {
  ScratchDir src, dest;
  std::vector<uint8_t> image = DoubleSidedImage(100, 100, true);
  image[263] = 0x21;  // side 0: 801 sectors
  WriteBytes(src / "BAD.dsd", image);
  // A stale output that must survive: a refused side writes nothing, while the call still succeeds
  // and side 1 is split as usual.
  WriteBytes(dest / "BAD_A.ssd", {1, 2, 3});
  auto disc = NewDisc();
  std::string error;
  EXPECT_TRUE(SplitDsdFile(*disc, src.path(), dest.path(), "BAD.dsd", true, &error)) << error;
  EXPECT_EQ(ReadBytes(dest / "BAD_A.ssd"), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(FileBytes(*LoadSsd(dest / "BAD_B.ssd"), 0, "$.SIDE1"), Pattern(100, 1));
}

TEST(SplitTest, ListsOnlyDsdFilesInNameOrder) {
  ScratchDir src;
  // The .dsd suffix is matched in any case and only at the end; the directory named folder.dsd is
  // not listed, while a file named just .dsd is.
  for (const char* name : {"b.dsd", "A.DSD", "c.ssd", "d.dsd.bak", "e.Dsd", ".dsd"}) {
    WriteBytes(src / name, {});
  }
  fs::create_directory(src / "folder.dsd");
  EXPECT_THAT(ListDsdFiles(src.path()), ElementsAre(".dsd", "A.DSD", "b.dsd", "e.Dsd"));
  EXPECT_TRUE(ListDsdFiles(src / "missing").empty());
}

TEST(SplitTest, FolderRunEndsWithABlankDoubleSidedDisc) {
  ScratchDir src, dest;
  for (int i = 1; i <= 3; ++i) {
    WriteBytes(src / ("D" + std::to_string(i) + ".dsd"), DoubleSidedImage(256 * i, 10, true, i));
  }
  WriteBytes(dest / "D2_A.ssd", std::vector<uint8_t>(100000, 7));  // replaced without asking
  auto disc = NewDisc();
  std::vector<std::string> events;
  SplitProgress progress;
  // starting is called before each split with a 1-based index, the total and the file name.
  progress.starting = [&](int i, int count, const std::string& name) {
    events.push_back("Splitting File " + std::to_string(i) + " of " + std::to_string(count) + " " +
                     name);
  };
  bool abort = false;
  RecordingNotifier notes;
  // The count returned is the number of files split.
  EXPECT_EQ(SplitFolder(*disc, src.path(), dest.path(), true, abort, progress, notes), 3);
  EXPECT_TRUE(notes.messages.empty());
  EXPECT_THAT(events, ElementsAre("Splitting File 1 of 3 D1.dsd", "Splitting File 2 of 3 D2.dsd",
                                  "Splitting File 3 of 3 D3.dsd"));
  EXPECT_EQ(FileBytes(*LoadSsd(dest / "D2_A.ssd"), 0, "$.SIDE0"), Pattern(512, 2));
  // D2's side 0 holds 512 bytes, two sectors after the catalogue, so 4 sectors replace the
  // 100000-byte file.
  EXPECT_EQ(ReadBytes(dest / "D2_A.ssd").size(), 4u * 256);
  for (int drive : {0, 1}) {
    EXPECT_EQ(SectorCount(*disc, drive), 800);
    EXPECT_EQ(FileCount(*disc, drive), 0);
  }
  EXPECT_FALSE(disc->modified);
}

TEST(SplitTest, AbortDuringTheThirdOfFiveLeavesThreePairs) {
  ScratchDir src, dest;
  for (int i = 1; i <= 5; ++i) {
    WriteBytes(src / ("G" + std::to_string(i) + ".dsd"), DoubleSidedImage(100, 100, true));
  }
  auto disc = NewDisc();
  bool abort = false;
  SplitProgress progress;
  // The Abort press arrives while the third file is being split.
  progress.starting = [&](int i, int, const std::string&) { abort = abort || i == 3; };
  RecordingNotifier notes;
  // The file whose split was under way when abort was raised is still finished, so three are
  // counted and no G4 or G5 output appears; the blank disc is still left behind.
  EXPECT_EQ(SplitFolder(*disc, src.path(), dest.path(), true, abort, progress, notes), 3);
  std::vector<std::string> written;
  for (const auto& entry : fs::directory_iterator(dest.path())) {
    written.push_back(entry.path().filename());
  }
  std::sort(written.begin(), written.end());
  EXPECT_THAT(written,
              ElementsAre("G1_A.ssd", "G1_B.ssd", "G2_A.ssd", "G2_B.ssd", "G3_A.ssd", "G3_B.ssd"));
  EXPECT_EQ(SectorCount(*disc, 1), 800);
}

TEST(SplitTest, UnreadableSourceIsReportedAndTheBatchGoesOn) {
  ScratchDir src, dest;
  fs::create_symlink(src / "nowhere", src / "A.dsd");
  WriteBytes(src / "B.dsd", DoubleSidedImage(100, 100, true));
  auto disc = NewDisc();
  bool abort = false;
  RecordingNotifier notes;
  // An empty SplitProgress is accepted; the dangling link gives one message and no outputs, and
  // only B.dsd is counted.
  EXPECT_EQ(SplitFolder(*disc, src.path(), dest.path(), true, abort, {}, notes), 1);
  ASSERT_EQ(notes.messages.size(), 1u);
  EXPECT_THAT(notes.messages[0].text, StartsWith("Cannot split A.dsd"));
  EXPECT_TRUE(fs::exists(dest / "B_A.ssd"));
  EXPECT_FALSE(fs::exists(dest / "A_A.ssd"));
}

TEST(SplitTest, EmptySourceFolderStillLeavesABlankDisc) {
  ScratchDir src, dest;
  auto disc = FormattedDisc();
  AddBytes(*disc, 0, "$.OLD", {1});
  bool abort = false;
  RecordingNotifier notes;
  // With nothing to split, the Disc is still reformatted: the earlier $.OLD is gone and modified
  // stays false.
  EXPECT_EQ(SplitFolder(*disc, src.path(), dest.path(), true, abort, {}, notes), 0);
  EXPECT_EQ(FileCount(*disc, 0), 0);
  EXPECT_FALSE(disc->modified);
}

}  // namespace
}  // namespace sectorium
