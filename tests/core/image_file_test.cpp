/*
 * Tests for loading disc image files into a Disc buffer and saving them back out. A name
 * containing "dsd" loads two sides, either interleaved track by track or one side after the other;
 * any other name fills the buffer from side 0 onward. Most tests build a disc or byte image with
 * the test_support helpers, write it out with WriteBytes and reload it into a fresh disc. They
 * then compare bytes, catalogues, notes and findings. The save tests check trimmed single-sided
 * output, full double-sided output, failed writes that must leave the old file whole, and refusals
 * to overwrite a file larger than its kind.
 */
#include "core/image_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include "core/blank_disc.h"
#include "core/image_source.h"
#include "core/mmb.h"
#include "core/safe_file.h"
#include "test_support.h"

namespace sectorium {
namespace {

using ::testing::ElementsAre;
using namespace sectorium::testing;

// Only the last path component counts, and the cases show "dsd" must follow a dot in any letter
// case: "mydsd.ssd" and a bare "dsd" are single-sided, while "game.dsd.bak" is double-sided.
TEST(ImageFileTest, DoubleSidedIsTheFileNameContainingDsdAnywhere) {
  struct Case {
    const char* path;
    bool double_sided;
  };
  for (const Case& c :
       {Case{"games.dsd", true}, Case{"GAMES.DSD", true}, Case{"x.DsD", true},
        Case{"game.dsd.bak", true}, Case{"dir.dsd/disc.ssd", false}, Case{"dir.ssd/disc.dsd", true},
        Case{"games.ssd", false}, Case{"games.img", false}, Case{"mydsd.ssd", false},
        Case{"dsd", false}, Case{"", false}}) {
    EXPECT_EQ(IsDoubleSidedName(c.path), c.double_sided) << c.path;
  }
}

// A double-sided file of 160 tracks whose sector 5 of file track t starts with t + 1, and
// whose catalogues are all zero (a valid disc of 0 sectors).
std::vector<uint8_t> TaggedTracks(int tracks) {
  std::vector<uint8_t> image(static_cast<size_t>(tracks) * kTrackSize, 0);
  for (int t = 0; t < tracks; ++t)
    image[t * kTrackSize + 5 * kSectorSize] = static_cast<uint8_t>(t + 1);
  return image;
}

uint8_t TagAt(const Disc& disc, int drive, int track) {
  // Reads the tag byte of a buffer track: the start of sector 5, counted from the base of the
  // drive's slot in the shared buffer.
  return disc.buffer[Disc::DriveBase(drive) + track * kTrackSize + 5 * kSectorSize];
}

TEST(ImageFileTest, InterleavedFileAlternatesSides) {
  ScratchDir dir;
  WriteBytes(dir / "a.dsd", TaggedTracks(160));
  auto disc = NewDisc();
  RecordingNotifier notes;
  std::string error;
  // A return of 2 is the number of sides loaded; 0 would mean the load failed, with the reason in
  // error.
  ASSERT_EQ(LoadImage(*disc, dir / "a.dsd", true, notes, &error), 2) << error;
  EXPECT_TRUE(notes.messages.empty());
  // Interleaved layout: file track t lands on side t % 2, track t / 2, so file track 5 is side 1
  // track 2.
  for (int t = 0; t < 160; ++t) EXPECT_EQ(TagAt(*disc, t % 2, t / 2), t + 1) << "file track " << t;
  // Saving with the same layout must give back the file byte for byte, which proves the mapping
  // runs both ways.
  EXPECT_EQ(DoubleSidedBytes(*disc, true), TaggedTracks(160));
}

TEST(ImageFileTest, SequentialFileHoldsSideZeroThenSideOne) {
  ScratchDir dir;
  WriteBytes(dir / "a.dsd", TaggedTracks(160));
  auto disc = NewDisc();
  RecordingNotifier notes;
  ASSERT_EQ(LoadImage(*disc, dir / "a.dsd", false, notes, nullptr), 2);
  for (int t = 0; t < 160; ++t)
    EXPECT_EQ(TagAt(*disc, t / 80, t % 80), t + 1) << "file track " << t;
  EXPECT_EQ(DoubleSidedBytes(*disc, false), TaggedTracks(160));
}

TEST(ImageFileTest, FortyTrackInterleavedFileFillsHalfOfEachSide) {
  ScratchDir dir;
  auto source = FormattedDisc(40);
  AddBytes(*source, 0, "$.ZERO", Pattern(3000, 1));
  AddBytes(*source, 1, "$.ONE", Pattern(5000, 2));
  // The first 80 file tracks of an interleaved image are tracks 0-39 of both sides.
  std::vector<uint8_t> forty = DoubleSidedBytes(*source, true);
  // Dropping everything past file track 79 leaves a half-length file, which still has to load as
  // two sides.
  forty.resize(80 * kTrackSize);
  WriteBytes(dir / "forty.dsd", forty);

  auto disc = NewDisc();
  RecordingNotifier notes;
  ASSERT_EQ(LoadImage(*disc, dir / "forty.dsd", true, notes, nullptr), 2);
  // Each side keeps the 400-sector count of the 40-track catalogue it was formatted with, not the
  // size of the 80-track buffer.
  EXPECT_EQ(SectorCount(*disc, 0), 400);
  EXPECT_EQ(SectorCount(*disc, 1), 400);
  EXPECT_EQ(FileBytes(*disc, 0, "$.ZERO"), Pattern(3000, 1));
  EXPECT_EQ(FileBytes(*disc, 1, "$.ONE"), Pattern(5000, 2));

  std::string error;
  ASSERT_TRUE(SaveImage(*disc, 0, dir / "again.dsd", true, &error)) << error;
  std::vector<uint8_t> saved = ReadBytes(dir / "again.dsd");
  // A double-sided save is always 409,600 bytes, the size of 160 file tracks, however short the
  // loaded file was.
  ASSERT_EQ(saved.size(), 409600u);
  EXPECT_TRUE(std::equal(forty.begin(), forty.end(), saved.begin()));
  // The tracks the short file never held come back as zeros, which shows that the load left them
  // blank.
  EXPECT_TRUE(
      std::all_of(saved.begin() + forty.size(), saved.end(), [](uint8_t b) { return b == 0; }));
}

TEST(ImageFileTest, DoubleSidedLoadDropsPartialSectorAndExtraTracks) {
  ScratchDir dir;
  std::vector<uint8_t> image = TaggedTracks(170);  // ten tracks more than the buffer holds
  image[2 * kSectorSize] = 0x77;                   // a whole sector 2
  image.resize(3 * kSectorSize + 100);             // and 100 bytes of sector 3
  std::fill(image.begin() + 3 * kSectorSize, image.end(), 0xEE);
  WriteBytes(dir / "short.dsd", image);
  auto disc = NewDisc();
  RecordingNotifier notes;
  ASSERT_EQ(LoadImage(*disc, dir / "short.dsd", true, notes, nullptr), 2);
  EXPECT_EQ(disc->buffer[2 * kSectorSize], 0x77);
  // The double-sided load keeps sector 2 whole but drops the 100 stray bytes of sector 3.
  EXPECT_EQ(disc->buffer[3 * kSectorSize], 0) << "a partial sector is not loaded";

  // A 170-track file read sequentially: its last ten tracks have no place in the buffer and are
  // dropped.
  WriteBytes(dir / "long.dsd", TaggedTracks(170));
  ASSERT_EQ(LoadImage(*disc, dir / "long.dsd", false, notes, nullptr), 2);
  // File track 159 goes to side 159 / 80 = 1, track 159 % 80 = 79, and carries tag 160.
  EXPECT_EQ(TagAt(*disc, 1, 79), 160);
  EXPECT_EQ(disc->buffer[kDiscBufferSize - 1], 0);
}

struct SingleCase {
  size_t size;
  int sector_count;  // what the catalogue says after loading an all-zero file of that size
};

// Names each parameter in gtest output by its file size alone.
void PrintTo(const SingleCase& c, std::ostream* os) { *os << c.size; }

class SingleSidedLoadTest : public ::testing::TestWithParam<SingleCase> {};

TEST_P(SingleSidedLoadTest, ShortFilesKeepTheBlankSectorCount) {
  ScratchDir dir;
  // The all-zero file lies over the blank catalogue only as far as it reaches, so short files
  // leave some of that catalogue in place.
  WriteBytes(dir / "z.ssd", std::vector<uint8_t>(GetParam().size, 0));
  auto disc = FormattedDisc();
  // A file on side 1 gives the load something to clear on the side that the single-sided image
  // does not cover.
  AddBytes(*disc, 1, "$.OLD", Pattern(10, 1));
  RecordingNotifier notes;
  ASSERT_EQ(LoadImage(*disc, dir / "z.ssd", true, notes, nullptr), 1);
  EXPECT_TRUE(notes.messages.empty());
  EXPECT_EQ(SectorCount(*disc, 0), GetParam().sector_count);
  EXPECT_EQ(FileCount(*disc, 0), 0);
  EXPECT_EQ(FileCount(*disc, 1), 0) << "loading clears the hidden side too";
  // A fresh load is not a change, so the disc is left unmodified.
  EXPECT_FALSE(disc->modified);
}

// The blank catalogue counts 800 = 0x320 sectors. Up to 262 zero bytes leave it whole, 263 zero
// the byte that holds its top bits and leave only 0x20, and 264 zero both bytes.
INSTANTIATE_TEST_SUITE_P(Sizes, SingleSidedLoadTest,
                         ::testing::Values(SingleCase{0, 800}, SingleCase{1, 800},
                                           SingleCase{261, 800}, SingleCase{262, 800},
                                           SingleCase{263, 0x20}, SingleCase{264, 0},
                                           SingleCase{512, 0}));

TEST(ImageFileTest, SingleSidedFileRunsOnIntoTheSecondSlotAndStopsAtTheBuffer) {
  ScratchDir dir;
  auto source = FormattedDisc();
  AddBytes(*source, 0, "$.A", Pattern(700, 1));
  std::vector<uint8_t> image = SingleSidedBytes(*source, 0);
  // The image is padded with 0x33 to 5000 bytes past the whole buffer: it runs into drive 1's
  // slot, and the surplus must be cut off at the buffer's end.
  image.resize(kDiscBufferSize + 5000, 0x33);
  WriteBytes(dir / "big.img", image);
  auto disc = NewDisc();
  RecordingNotifier notes;
  ASSERT_EQ(LoadImage(*disc, dir / "big.img", true, notes, nullptr), 1);
  EXPECT_EQ(FileBytes(*disc, 0, "$.A"), Pattern(700, 1));
  // Byte 100 of drive 1 comes from the file's second slot's worth of bytes, which shows that a
  // single-sided load does not stop at side 0.
  EXPECT_EQ(disc->Drive(1)[100], 0x33);
  EXPECT_EQ(disc->buffer[kDiscBufferSize - 1], 0x33);
}

TEST(ImageFileTest, MissingFileIsReportedAndLeavesTheDisc) {
  ScratchDir dir;
  auto disc = FormattedDisc();
  AddBytes(*disc, 0, "$.KEEP", Pattern(10, 1));
  RecordingNotifier notes;
  std::string error;
  // A missing file returns 0 sides and fills error, and the earlier contents of the disc stay as
  // they were.
  EXPECT_EQ(LoadImage(*disc, dir / "none.ssd", true, notes, &error), 0);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(FindEntry(*disc, 0, "$.KEEP"), 0);
}

TEST(ImageFileTest, SingleSidedSaveIsTrimmedAfterTheLastUsedSector) {
  ScratchDir dir;
  std::string error;
  auto standard = FormattedDisc();
  ASSERT_TRUE(SaveImage(*standard, 0, dir / "blank.ssd", true, &error)) << error;
  // A blank side saves as its catalogue alone, two 256-byte sectors.
  EXPECT_EQ(ReadBytes(dir / "blank.ssd").size(), 512u);

  auto watford = FormattedDisc(80, true);
  ASSERT_TRUE(SaveImage(*watford, 0, dir / "blank62.img", true, &error)) << error;
  // FormattedDisc(80, true) gives a four-sector catalogue, so the blank save keeps 1024 bytes.
  EXPECT_EQ(ReadBytes(dir / "blank62.img").size(), 1024u);

  // A file whose last sector is 0x152.
  auto disc = FormattedDisc();
  // (0x152 - 2) * 256 + 1 bytes from sector 2 need 0x151 sectors, the last holding 1 byte, so the
  // file ends in sector 2 + 0x151 - 1 = 0x152.
  AddBytes(*disc, 0, "$.BIG", Pattern((0x152 - 2) * 256 + 1, 4));
  ASSERT_EQ(LastUsedSector(*disc, 0), 0x152);
  ASSERT_TRUE(SaveImage(*disc, 0, dir / "big.ssd", true, &error)) << error;
  std::vector<uint8_t> saved = ReadBytes(dir / "big.ssd");
  // The trim keeps sectors 0 through 0x152, which is 0x153 whole sectors.
  EXPECT_EQ(saved.size(), 0x153u * 256);
  EXPECT_TRUE(std::equal(saved.begin(), saved.end(), disc->buffer.begin()));
  // A successful save clears the modified flag.
  EXPECT_FALSE(disc->modified);

  // Side 1 of a double-sided disc saved on its own.
  AddBytes(*disc, 1, "$.SIDE1", Pattern(600, 5));
  // Saving drive 1 as a .ssd writes that side alone, so on reload it shows up as drive 0.
  ASSERT_TRUE(SaveImage(*disc, 1, dir / "side1.ssd", true, &error)) << error;
  auto side1 = NewDisc();
  RecordingNotifier notes;
  ASSERT_EQ(LoadImage(*side1, dir / "side1.ssd", true, notes, nullptr), 1);
  EXPECT_EQ(FileBytes(*side1, 0, "$.SIDE1"), Pattern(600, 5));
}

TEST(ImageFileTest, SingleSidedSaveKeepsTheWholeCatalogueWhateverTheSectorCount) {
  // A sector count smaller than the catalogue itself: nothing on the side is "used", yet the
  // saved image must keep the catalogue's every sector.
  struct Case {
    bool sixty_two;
    int sectors;
  };
  // Counts of 0 and 1 (and 0 and 3 for the four-sector catalogue) are all smaller than the
  // catalogue itself.
  for (const Case& c : {Case{false, 0}, Case{false, 1}, Case{true, 0}, Case{true, 3}}) {
    ScratchDir dir;
    auto disc = FormattedDisc(80, c.sixty_two);
    RecordingNotifier notes;
    ASSERT_TRUE(SetTitle(*disc, 0, "LONGTITLE12", notes));
    SetBootOption(*disc, 0, 2);
    auto slot = disc->Drive(0);
    // The low two bits of the boot byte hold the sector count's top bits; masking with ~3 keeps
    // the boot option set above.
    slot[kBootByte] = static_cast<uint8_t>((slot[kBootByte] & ~3) | (c.sectors >> 8));
    slot[kSectorsLowByte] = static_cast<uint8_t>(c.sectors & 0xFF);
    // Re-reads the catalogue after the raw byte edits so that the disc's parsed state matches the
    // bytes.
    ASSERT_TRUE(ReadCatalogue(*disc, 0, notes));
    std::string error;
    ASSERT_TRUE(SaveImage(*disc, 0, dir / "small.ssd", true, &error)) << error;
    // The saved size is the catalogue's two or four sectors, never fewer, whatever the count says.
    EXPECT_EQ(ReadBytes(dir / "small.ssd").size(), (c.sixty_two ? 4u : 2u) * 256);

    auto again = NewDisc();
    ASSERT_EQ(LoadImage(*again, dir / "small.ssd", true, notes, &error), 1);
    EXPECT_TRUE(notes.messages.empty());
    EXPECT_EQ(GetTitle(*again, 0), "LONGTITLE12");
    EXPECT_EQ(BootOption(*again, 0), 2);
    EXPECT_EQ(SectorCount(*again, 0), c.sectors);
    EXPECT_EQ(IsWatford(*again, 0), c.sixty_two);
  }
}

TEST(ImageFileTest, SingleSidedSaveKeepsAFileRunningPastTheSectorCount) {
  ScratchDir dir;
  auto disc = FormattedDisc(40);
  // A file at sector 395 of 10 sectors on a 400-sector side ends in sector 404, past the count.
  PutRawCatalogue(*disc, 0, {{'$', "TAIL", 395, 10 * 256}});
  RecordingNotifier notes;
  ASSERT_TRUE(ReadCatalogue(*disc, 0, notes));
  std::string error;
  ASSERT_TRUE(SaveImage(*disc, 0, dir / "tail.ssd", true, &error)) << error;
  // The trim follows the file's last sector, not the count: sectors 0 to 404 make 405 sectors.
  EXPECT_EQ(ReadBytes(dir / "tail.ssd").size(), 405u * 256);
  auto again = NewDisc();
  ASSERT_EQ(LoadImage(*again, dir / "tail.ssd", true, notes, &error), 1);
  EXPECT_EQ(FileBytes(*again, 0, "$.TAIL"), Pattern(10 * 256, 0x40));
}

TEST(ImageFileTest, DoubleSidedSaveIsAlwaysTwoFullSides) {
  ScratchDir dir;
  auto disc = FormattedDisc(40, true);
  std::string error;
  // "game.dsd.bak" holds ".dsd", so this is a double-sided save even though it ends in .bak.
  ASSERT_TRUE(SaveImage(*disc, 0, dir / "game.dsd.bak", true, &error)) << error;
  EXPECT_EQ(ReadBytes(dir / "game.dsd.bak").size(), 409600u);
}

TEST(ImageFileTest, DoubleSidedSaveWritesEveryTrackWhereItsLayoutPutsIt) {
  for (bool interleaved : {true, false}) {
    ScratchDir dir;
    WriteBytes(dir / "a.dsd", TaggedTracks(160));
    auto disc = NewDisc();
    RecordingNotifier notes;
    std::string error;
    ASSERT_EQ(LoadImage(*disc, dir / "a.dsd", interleaved, notes, &error), 2) << error;
    // The save uses the same layout as the load, and both layouts must reproduce the 160-track
    // file exactly.
    ASSERT_TRUE(SaveImage(*disc, 0, dir / "b.dsd", interleaved, &error)) << error;
    EXPECT_EQ(ReadBytes(dir / "b.dsd"), TaggedTracks(160)) << "interleaved " << interleaved;
  }
}

TEST(ImageFileTest, SaveKeepsNothingOfALongerOldFile) {
  ScratchDir dir;
  // The old file is 200,000 bytes of 0xFF. The new, shorter image must replace it whole and leave
  // no old tail behind.
  WriteBytes(dir / "x.ssd", std::vector<uint8_t>(200000, 0xFF));
  auto disc = FormattedDisc();
  std::string error;
  ASSERT_TRUE(SaveImage(*disc, 0, dir / "x.ssd", true, &error)) << error;
  EXPECT_EQ(ReadBytes(dir / "x.ssd"), SingleSidedBytes(*disc, 0));
}

// The folder holds nothing but the files named: no temporary left behind.
std::vector<std::string> Listing(const fs::path& folder) {
  std::vector<std::string> names;
  // The listing is sorted so that ElementsAre comparisons do not depend on directory order.
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ImageFileTest, FailedSaveLeavesTheOldFileWhole) {
  ScratchDir dir;
  const std::vector<uint8_t> old = Pattern(5000, 9);
  WriteBytes(dir / "disc.dsd", old);
  auto disc = FormattedDisc();
  disc->modified = true;

  // The write runs out of room part way: a file size limit stops it after 100,000 bytes.
  auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit previous;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
  rlimit limited = previous;
  // A 100,000-byte limit stops the 409,600-byte double-sided write part way.
  limited.rlim_cur = 100000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  std::string error;
  bool saved = SaveImage(*disc, 0, dir / "disc.dsd", true, &error);
  // The limit and the handler are restored before any assertion, so a failing check cannot leave
  // them in force for later tests.
  setrlimit(RLIMIT_FSIZE, &previous);
  std::signal(SIGXFSZ, previous_handler);

  EXPECT_FALSE(saved);
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(disc->modified) << "the changes are not saved";
  // The old 5000-byte file must be untouched, and the listing must show that no partial or
  // temporary file was left.
  EXPECT_EQ(ReadBytes(dir / "disc.dsd"), old);
  EXPECT_THAT(Listing(dir.path()), ElementsAre("disc.dsd"));
}

TEST(ImageFileTest, SaveIntoAReadOnlyFolderFails) {
  // Root ignores directory write permission, so the check cannot run as root.
  if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  ScratchDir dir;
  fs::create_directory(dir / "ro");
  WriteBytes(dir / "ro/disc.ssd", {1, 2, 3});
  // Read and execute without write: the folder's files can be read, but no file can be created or
  // renamed inside it.
  fs::permissions(dir / "ro", fs::perms::owner_read | fs::perms::owner_exec);
  auto disc = FormattedDisc();
  std::string error;
  EXPECT_FALSE(SaveImage(*disc, 0, dir / "ro/disc.ssd", true, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(ReadBytes(dir / "ro/disc.ssd"), (std::vector<uint8_t>{1, 2, 3}));
  // Gives back write permission so that ScratchDir can delete the folder.
  fs::permissions(dir / "ro", fs::perms::owner_all);
}

TEST(ImageFileTest, SaveIntoAMissingFolderOrOverAFolderFails) {
  ScratchDir dir;
  auto disc = FormattedDisc();
  std::string error;
  EXPECT_FALSE(SaveImage(*disc, 0, dir / "no/such/folder/x.ssd", true, &error));
  EXPECT_FALSE(error.empty());
  fs::create_directory(dir / "folder.ssd");
  error.clear();
  EXPECT_FALSE(SaveImage(*disc, 0, dir / "folder.ssd", true, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(fs::is_directory(dir / "folder.ssd"));
  EXPECT_THAT(Listing(dir.path()), ElementsAre("folder.ssd"));
}

TEST(ImageFileTest, SaveUnderTheLongestNameTheHostAllows) {
  ScratchDir dir;
  // 251 + 4 = 255 characters, a common limit for a single file name on the host.
  const std::string name = std::string(251, 'n') + ".ssd";  // 255 characters
  auto disc = FormattedDisc();
  std::string error;
  ASSERT_TRUE(SaveImage(*disc, 0, dir / name, true, &error)) << error;
  EXPECT_EQ(ReadBytes(dir / name).size(), 512u);
  EXPECT_THAT(Listing(dir.path()), ElementsAre(name));
}

TEST(ImageFileTest, FolderOrMissingFileCannotBeLoaded) {
  ScratchDir dir;
  auto disc = NewDisc();
  RecordingNotifier notes;
  // A directory and a missing path must both be refused with an error, not read as empty images.
  for (const std::string& path : {dir.path().string(), dir / "none.ssd"}) {
    std::string error;
    EXPECT_EQ(LoadImage(*disc, path, true, notes, &error), 0) << path;
    EXPECT_FALSE(error.empty()) << path;
  }
}

TEST(ImageFileTest, ReplaceFileKeepsTheOldPermissions) {
  ScratchDir dir;
  WriteBytes(dir / "x.ssd", {1, 2, 3});
  fs::permissions(dir / "x.ssd", fs::perms::owner_read | fs::perms::owner_write);
  std::string error;
  // ReplaceFile writes a new file in place of x.ssd and must carry over x.ssd's owner read/write
  // mode.
  ASSERT_TRUE(ReplaceFile(dir / "x.ssd", std::string("new"), &error)) << error;
  EXPECT_EQ(ReadText(dir / "x.ssd"), "new");
  EXPECT_EQ(fs::status(dir / "x.ssd").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST(ImageFileTest, FileTrackOfUndoesBufferTrackOf) {
  for (bool interleaved : {true, false}) {
    for (int t = 0; t < 160; ++t) {
      // BufferTrackOf maps a file track to a buffer track and FileTrackOf maps it back; the round
      // trip must be exact for all 160 tracks in both layouts.
      EXPECT_EQ(FileTrackOf(BufferTrackOf(t, interleaved), interleaved), t)
          << t << (interleaved ? " interleaved" : " sequential");
    }
  }
  // Buffer track 80 is side 1 track 0: interleaved it is file track 1, sequential it stays file
  // track 80.
  EXPECT_EQ(FileTrackOf(80, true), 1);
  EXPECT_EQ(FileTrackOf(80, false), 80);
}

// A two-sided disc whose sides hold different files and titles.
std::unique_ptr<Disc> TwoSidedDisc() {
  auto disc = FormattedDisc();
  RecordingNotifier quiet;
  EXPECT_TRUE(SetTitle(*disc, 0, "SIDEZERO", quiet));
  EXPECT_TRUE(SetTitle(*disc, 1, "SIDEONE", quiet));
  AddBytes(*disc, 0, "$.!BOOT", Pattern(700, 1), "L", "001900", "008023");
  AddBytes(*disc, 0, "B.DATA", Pattern(3000, 2));
  AddBytes(*disc, 1, "$.OTHER", Pattern(5000, 3), " ", "003000", "003100");
  return disc;
}

struct CatalogueCase {
  std::string name;  // the image file (an archive slot is named FILE.mmb:N)
  std::vector<uint8_t> bytes;
  bool interleaved = true;
};

std::vector<CatalogueCase> CatalogueCases() {
  std::vector<CatalogueCase> cases;
  auto two = TwoSidedDisc();
  // Side 0 alone as a .ssd, then both sides in each layout.
  cases.push_back({"plain.ssd", SingleSidedBytes(*two, 0)});
  cases.push_back({"inter.dsd", DoubleSidedBytes(*two, true), true});
  cases.push_back({"seq.dsd", DoubleSidedBytes(*two, false), false});
  // Read as interleaved, a sequential file puts side 0's track 1 in side 1's catalogue.
  cases.push_back({"seq-as-inter.dsd", DoubleSidedBytes(*two, false), true});

  auto watford = FormattedDisc(80, true);
  for (int i = 0; i < 40; ++i) AddBytes(*watford, 0, "$.F" + std::to_string(i), Pattern(10, 4));
  EXPECT_TRUE(IsWatford(*watford, 0));
  cases.push_back({"watford.ssd", SingleSidedBytes(*watford, 0)});

  // Counts that round up to a 32nd second-catalogue entry: its name is the second catalogue's
  // header, its information the first bytes of sector 4.
  auto overfull = FormattedDisc(80, true);
  for (int i = 0; i < 62; ++i) AddBytes(*overfull, 0, "$.F" + std::to_string(i), Pattern(10, 4));
  // A second-catalogue count of 255 rounds up to one entry more than the 62 files, and that entry
  // reads past sector 3.
  overfull->Drive(0)[kSecondCountByte] = 255;
  // Marks the first 8 bytes of sector 4, which the overfull entry takes as its information.
  std::fill_n(overfull->Drive(0).begin() + 4 * kSectorSize, 8, 0x41);
  // Checks that the last entry's information lies exactly at sector 4, 256 bytes after its name.
  EXPECT_EQ(EntryOffset(*overfull, 0, FileCount(*overfull, 0) - 1) + 256, 4 * kSectorSize);
  cases.push_back({"overfull.ssd", SingleSidedBytes(*overfull, 0)});

  // A sector count past the side: the first side invalid, then the second.
  auto bad0 = TwoSidedDisc();
  // The sector count of side 0 is overwritten to run past the side.
  bad0->Drive(0)[kSectorsLowByte] = 0x21;
  cases.push_back({"bad0.ssd", SingleSidedBytes(*bad0, 0)});
  cases.push_back({"bad0.dsd", DoubleSidedBytes(*bad0, true)});
  auto bad1 = TwoSidedDisc();
  bad1->Drive(1)[kSectorsLowByte] = 0x21;
  cases.push_back({"bad1.dsd", DoubleSidedBytes(*bad1, false), false});

  // Files ending inside the catalogue: a single-sided load keeps a partial sector, a
  // double-sided one drops it.
  auto whole = SingleSidedBytes(*two, 0);
  // 300 bytes end inside the catalogue's second sector.
  cases.push_back({"short.ssd", {whole.begin(), whole.begin() + 300}});
  auto both = DoubleSidedBytes(*two, true);
  // One track plus 700 bytes cuts side 1's catalogue in its second sector under the interleaved
  // layout.
  cases.push_back({"short.dsd", {both.begin(), both.begin() + kTrackSize + 700}});
  cases.push_back({"empty.ssd", {}});
  cases.push_back({"empty.dsd", {}});

  // An archive cut after its first two slots; slots 0 and 1 are read-only and the rest are
  // unformatted.
  std::vector<uint8_t> archive(kMmbTableSize + 2 * kMmbSlotSize);
  for (int i = 0; i < kMmbDiscsPerGroup; ++i) {
    archive[MmbEntryOffset(i) + kMmbStatusOffset] = i < 2 ? kMmbReadOnly : kMmbUnformatted;
  }
  const auto slot = SingleSidedBytes(*two, 0);
  // Slot 1 holds a copy of side 0, so "arc.mmb:1" names a real disc.
  std::copy(slot.begin(), slot.end(), archive.begin() + MmbSlotOffset(1));
  cases.push_back({"arc.mmb:1", archive});
  // A slot cut short inside its catalogue.
  cases.push_back({"cut.mmb:1", {archive.begin(), archive.begin() + MmbSlotOffset(1) + 600}});
  return cases;
}

TEST(ImageFileTest, CatalogueLoadListsEveryImageAsTheFullLoadDoes) {
  for (const CatalogueCase& c : CatalogueCases()) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    // Parse splits a trailing ":N" off the name, so source.path is the file alone and is where the
    // bytes are written.
    const ImageSource source = ImageSource::Parse(dir / c.name);
    WriteBytes(source.path, c.bytes);

    auto full = NewDisc();
    RecordingNotifier full_notes;
    std::string full_error;
    const OpenedImage full_opened =
        LoadImageFrom(*full, source, c.interleaved, full_notes, &full_error);
    // The full load must succeed for every case; the catalogue-only load is then judged against
    // it.
    ASSERT_GT(full_opened.sides, 0) << full_error;

    // Marked everywhere, to show what the catalogue load leaves alone.
    auto quick = NewDisc();
    // Every byte is set to 0xE5 and the disc marked modified, so any byte the catalogue load
    // writes, and any flag it fails to reset, shows.
    std::fill(quick->buffer.begin(), quick->buffer.end(), 0xE5);
    quick->modified = true;
    RecordingNotifier quick_notes;
    std::string quick_error;
    const OpenedImage quick_opened =
        LoadCataloguesFrom(*quick, source, c.interleaved, quick_notes, &quick_error);

    // Side count, read-only state, slot number and notes must all match the full load.
    EXPECT_EQ(quick_opened.sides, full_opened.sides) << quick_error;
    EXPECT_EQ(quick_opened.read_only, full_opened.read_only);
    EXPECT_EQ(quick_opened.entry.number, full_opened.entry.number);
    EXPECT_EQ(quick_notes.messages, full_notes.messages);
    EXPECT_FALSE(quick->modified);
    for (int drive = 0; drive < kDriveCount; ++drive) {
      SCOPED_TRACE(drive);
      // Only the first kCatalogueBytes of each slot are compared; the rest is checked below.
      auto want = full->Drive(drive).first(kCatalogueBytes);
      auto got = quick->Drive(drive).first(kCatalogueBytes);
      EXPECT_TRUE(std::equal(want.begin(), want.end(), got.begin(), got.end()));
      ASSERT_EQ(quick->gaps[drive].size(), full->gaps[drive].size());
      for (size_t g = 0; g < full->gaps[drive].size(); ++g) {
        EXPECT_EQ(quick->gaps[drive][g].start, full->gaps[drive][g].start);
        EXPECT_EQ(quick->gaps[drive][g].length, full->gaps[drive][g].length);
      }
      EXPECT_EQ(Names(*quick, drive), Names(*full, drive));
      EXPECT_EQ(GetTitle(*quick, drive), GetTitle(*full, drive));
      EXPECT_EQ(DriveSummary(*quick, drive), DriveSummary(*full, drive));
      // A valid side keeps everything past its catalogue as it was; an invalid one is
      // formatted whole, as the full load does.
      const bool formatted = !quick_notes.messages.empty() &&
                             quick_notes.messages.back().text.back() == '0' + drive;
      auto rest = quick->Drive(drive).subspan(kCatalogueBytes);
      if (formatted) {
        EXPECT_TRUE(std::all_of(rest.begin(), rest.end(), [](uint8_t b) { return b == 0; }));
      } else {
        EXPECT_TRUE(std::all_of(rest.begin(), rest.end(), [](uint8_t b) { return b == 0xE5; }));
      }
    }
  }
}

TEST(ImageFileTest, CatalogueLoadRefusesAsTheFullLoadDoes) {
  ScratchDir dir;
  fs::create_directory(dir / "folder.ssd");
  // Every disc of the archive unformatted.
  std::vector<uint8_t> archive(kMmbTableSize + kMmbSlotSize);
  for (int i = 0; i < kMmbDiscsPerGroup; ++i) {
    archive[MmbEntryOffset(i) + kMmbStatusOffset] = kMmbUnformatted;
  }
  WriteBytes(dir / "arc.mmb", archive);
  for (const std::string name : {"missing.ssd", "missing.dsd", "folder.ssd", "arc.mmb",
                                 "arc.mmb:0", "arc.mmb:900"}) {
    SCOPED_TRACE(name);
    const ImageSource source = ImageSource::Parse(dir / name);
    auto full = NewDisc();
    auto quick = NewDisc();
    RecordingNotifier notes;
    std::string full_error, quick_error;
    EXPECT_EQ(LoadImageFrom(*full, source, true, notes, &full_error).sides, 0);
    EXPECT_EQ(LoadCataloguesFrom(*quick, source, true, notes, &quick_error).sides, 0);
    EXPECT_FALSE(quick_error.empty());
    // Both loads must refuse with the same wording and give no notes.
    EXPECT_EQ(quick_error, full_error);
    EXPECT_TRUE(notes.messages.empty());
  }
}

// A side as foreign tools leave it: two files at sectors 2-4 and 5-9 under a sector count that
// does not reach them.
std::unique_ptr<Disc> ShortCountDisc(int sector_count) {
  auto disc = FormattedDisc();
  PutRawCatalogue(*disc, 0, {{'$', "ONE", 2, 3 * 256 - 5}, {'$', "TWO", 5, 5 * 256}});
  // The whole boot byte takes the count's top bits, so no boot option is kept.
  disc->Drive(0)[kBootByte] = static_cast<uint8_t>(sector_count >> 8);
  disc->Drive(0)[kSectorsLowByte] = static_cast<uint8_t>(sector_count & 0xFF);
  return disc;
}

TEST(ImageFileTest, SaveKeepsEveryListedFileWhateverTheSectorCount) {
  // The files run to sector 9; only counts of 10 or more cover them.
  for (int sector_count : {0, 4, 10, 800}) {
    SCOPED_TRACE(sector_count);
    ScratchDir dir;
    auto disc = ShortCountDisc(sector_count);
    const auto one = FileBytes(*disc, 0, "$.ONE");
    const auto two = FileBytes(*disc, 0, "$.TWO");
    std::string error;
    ASSERT_TRUE(SaveImage(*disc, 0, dir / "short.ssd", true, &error)) << error;
    const auto saved = ReadBytes(dir / "short.ssd");
    // Trimmed after TWO's last sector, as a sound catalogue is.
    ASSERT_EQ(saved.size(), 10u * kSectorSize);
    EXPECT_TRUE(std::equal(saved.begin(), saved.end(), disc->Drive(0).begin()));

    auto back = NewDisc();
    RecordingNotifier notes;
    Findings findings;
    // This LoadImage overload also collects findings, which are kept apart from the notes.
    ASSERT_EQ(LoadImage(*back, dir / "short.ssd", true, notes, &error, &findings), 1);
    EXPECT_TRUE(notes.messages.empty());
    EXPECT_EQ(FileBytes(*back, 0, "$.ONE"), one);
    EXPECT_EQ(FileBytes(*back, 0, "$.TWO"), two);
    // The count is told when it is implausible, and the image works all the same.
    const std::string problem = SectorCountProblem(*disc, 0);
    // Counts below 10 are reported as a problem, and the load still succeeds.
    EXPECT_EQ(problem.empty(), sector_count >= 10);
    if (problem.empty()) {
      EXPECT_TRUE(findings.empty());
    } else {
      // A sector-count finding names the drive and carries SectorCountProblem's text.
      EXPECT_THAT(findings, ElementsAre(Finding{FindingKind::kSectorCount, 0, problem}));
    }
  }
}

TEST(ImageFileTest, AFileLargerThanItsKindIsToldAndNeverWrittenOver) {
  struct Case {
    const char* name;
    size_t size;
    std::string finding;  // empty: none
    std::string stop;     // what ends the finding's sentence in the refusal
  };
  const Case cases[] = {
      {"two.ssd", 409600, "holds 409,600 bytes: a double-sided image named .ssd?", ""},
      {"two.img", 300000, "holds 300,000 bytes: a double-sided image named .img?", ""},
      {"two", 204801, "holds 204,801 bytes: a double-sided image named without .dsd?", ""},
      {"big.ssd", 500000, "holds 500,000 bytes, more than a single-sided image holds", "."},
      {"big.dsd", 409601, "holds 409,601 bytes, more than a double-sided image holds", "."},
      {"forty.dsd", 204800, "", ""},
      {"full.dsd", 409600, "", ""},
      {"full.ssd", 204800, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    // A valid disc on side 0 (and side 1 of a .dsd), the rest of the file tagged bytes.
    auto source = FormattedDisc();
    AddBytes(*source, 0, "$.FILE", Pattern(3000, 7));
    std::vector<uint8_t> bytes = Pattern(c.size, 0x5A);
    const auto side = SingleSidedBytes(*source, 0);
    std::copy(side.begin(), side.end(), bytes.begin());
    // For a .dsd, side 0's catalogue is also copied to file track 1, which the interleaved load
    // reads as side 1's catalogue.
    if (IsDoubleSidedName(c.name)) std::copy_n(side.begin(), 512, bytes.begin() + kTrackSize);
    WriteBytes(dir / c.name, bytes);

    // Both the full and the catalogue-only load must report the same finding.
    for (bool catalogues_only : {false, true}) {
      auto disc = NewDisc();
      RecordingNotifier notes;
      Findings findings;
      std::string error;
      const int sides =
          catalogues_only
              ? LoadImageCatalogues(*disc, dir / c.name, true, notes, &error, &findings)
              : LoadImage(*disc, dir / c.name, true, notes, &error, &findings);
      ASSERT_GT(sides, 0) << error;
      if (c.finding.empty()) {
        EXPECT_TRUE(findings.empty()) << findings.front().text;
      } else {
        // An oversized finding is tied to drive -1, the file as a whole, rather than to a side.
        EXPECT_THAT(findings, ElementsAre(Finding{FindingKind::kOversized, -1, c.finding}));
      }
    }

    auto disc = NewDisc();
    RecordingNotifier notes;
    std::string error;
    ASSERT_GT(LoadImage(*disc, dir / c.name, true, notes, &error), 0) << error;
    ASSERT_TRUE(SetTitle(*disc, 0, "NEW", notes));
    const bool saved = SaveImage(*disc, 0, dir / c.name, true, &error);
    // The save fails exactly in the cases that have a finding; a file of the size its kind holds
    // is overwritten as usual.
    EXPECT_EQ(saved, c.finding.empty()) << error;
    if (!saved) {
      // The refusal repeats the finding's text after "it", then c.stop, then the advice to save
      // under another name.
      EXPECT_EQ(error, "it " + c.finding + c.stop +
                           " Written over, it would be cut short: save the image under another "
                           "name");
      // A refused save must leave both the file's bytes and the modified flag as they were.
      EXPECT_EQ(ReadBytes(dir / c.name), bytes);
      EXPECT_TRUE(disc->modified);
      // Under another name the image is written as usual.
      ASSERT_TRUE(SaveImage(*disc, 0, dir / "other.ssd", true, &error)) << error;
      EXPECT_EQ(ReadBytes(dir / c.name), bytes);
    }
  }
}

}  // namespace
}  // namespace sectorium
