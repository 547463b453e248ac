/*
 * Exercises the file operations on disc images: adding from a host file or from bytes, deleting,
 * renaming, locking, changing addresses, the title and the boot option. Each test builds a disc
 * with FormattedDisc, AddBytes or raw byte writes, runs one operation, and checks the catalogue
 * through DecodeEntry, Names, FileCount and the raw header bytes. A RecordingNotifier collects the
 * refusal messages. A refusal is proven harmless by comparing the catalogue bytes before and after
 * the call. Byte 260 is the cycle number that most successful edits step. Byte 261 and, on 62-file
 * discs, byte 773 hold eight times the entry count of each catalogue.
 */
#include "core/file_ops.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "test_support.h"

namespace sectorium {
namespace {

using ::testing::ElementsAre;
using namespace sectorium::testing;
using Bytes = std::vector<uint8_t>;

// Builds an unlocked NewFile with zero load and exec addresses; its length text comes from Hex
// with width 6, so 297*256+1 (0x12901) becomes "012901".
NewFile Named(const std::string& name, size_t length) {
  return NewFile{name, "000000", "000000", Hex(static_cast<uint32_t>(length), 6), " "};
}

// The whole catalogue area of a drive, to show that a refusal changed nothing.
std::vector<uint8_t> CatalogueBytes(const Disc& disc, int drive) {
  // Sectors 0-3, 256 bytes each, cover the first catalogue and, on 62-file discs, the second
  // catalogue in sectors 2-3, where its count sits at 773 (512 + 261).
  auto d = disc.Drive(drive);
  return std::vector<uint8_t>(d.begin(), d.begin() + 1024);
}

// With no .INF beside it, the host extension is dropped and the "$" directory is added. The file
// lands at sector 2, the first sector after the two catalogue sectors.
TEST(AddFileTest, HostFileWithoutSideFileTakesItsOwnNameAndLength) {
  ScratchDir dir;
  WriteBytes(dir / "ELITE.BAS", Pattern(0x123, 1));
  auto disc = FormattedDisc();
  RecordingNotifier notes;
  ASSERT_EQ(AddFile(*disc, 0, dir / "ELITE.BAS", notes), kDone);
  EXPECT_TRUE(notes.messages.empty());
  FileRow row = MakeRow(DecodeEntry(*disc, 0, 0));
  EXPECT_EQ(row.name, "$.ELITE");
  EXPECT_EQ(row.attr, " ");
  EXPECT_EQ(row.load, "000000");
  EXPECT_EQ(row.exec, "000000");
  EXPECT_EQ(row.size, "000123");
  EXPECT_EQ(row.sector, "002");
  EXPECT_EQ(FileBytes(*disc, 0, "$.ELITE"), Pattern(0x123, 1));
  // A formatted disc starts at cycle 0, and one add steps it to 1.
  EXPECT_EQ(disc->Drive(0)[260], 0x01);
  EXPECT_TRUE(disc->modified);
}

// Side files of either letter case and folders all return kDone but touch neither the catalogue
// nor the modified flag.
TEST(AddFileTest, SideFilesAndFoldersAreSkippedSilently) {
  ScratchDir dir;
  WriteText(dir / "GAME.INF", "$.GAME     001900 008023 000010 L ");
  WriteText(dir / "game.inf", "$.GAME     001900 008023 000010 L ");
  fs::create_directory(dir / "FOLDER");
  auto disc = FormattedDisc();
  const auto before = CatalogueBytes(*disc, 0);
  RecordingNotifier notes;
  for (const char* name : {"GAME.INF", "game.inf", "FOLDER"}) {
    EXPECT_EQ(AddFile(*disc, 0, dir / name, notes), kDone) << name;
  }
  EXPECT_TRUE(notes.messages.empty());
  EXPECT_EQ(CatalogueBytes(*disc, 0), before);
  EXPECT_FALSE(disc->modified);
}

// A host file that does not exist gives exactly one message and adds no entry.
TEST(AddFileTest, MissingHostFileIsRefused) {
  ScratchDir dir;
  auto disc = FormattedDisc();
  RecordingNotifier notes;
  EXPECT_EQ(AddFile(*disc, 0, dir / "none", notes), kRefused);
  ASSERT_EQ(notes.messages.size(), 1u);
  EXPECT_EQ(FileCount(*disc, 0), 0);
}

TEST(AddFileTest, FilesGoFirstFitAndTheCatalogueStaysInDescendingOrder) {
  auto disc = FormattedDisc();
  AddBytes(*disc, 0, "$.FIRST", Pattern(600, 1));   // sectors 2-4
  AddBytes(*disc, 0, "$.SECOND", Pattern(256, 2));  // sector 5
  EXPECT_THAT(Names(*disc, 0), ElementsAre("$.SECOND", "$.FIRST"));
  EXPECT_EQ(DecodeEntry(*disc, 0, 0).start, 5u);
  EXPECT_EQ(DecodeEntry(*disc, 0, 1).start, 2u);

  RecordingNotifier notes;
  // Deleting FIRST frees sectors 2-4. LARGE needs four sectors, so it goes to 6, just above SECOND
  // at 5. SMALL fits the hole at 2 and becomes the lowest, last entry.
  ASSERT_EQ(DeleteFile(*disc, 0, "$.FIRST", false, notes), kDone);
  // Too big for the hole at 2-4: goes above the second file.
  AddBytes(*disc, 0, "$.LARGE", Pattern(1000, 3));
  // Fits the hole: becomes the last entry.
  AddBytes(*disc, 0, "$.SMALL", Pattern(0, 4));
  EXPECT_THAT(Names(*disc, 0), ElementsAre("$.LARGE", "$.SECOND", "$.SMALL"));
  // Slot 0 holds the highest start, because entries are kept in descending order of start sector.
  EXPECT_EQ(DecodeEntry(*disc, 0, 0).start, 6u);
  EXPECT_EQ(DecodeEntry(*disc, 0, 2).start, 2u);
  EXPECT_EQ(FileBytes(*disc, 0, "$.SECOND"), Pattern(256, 2));
  EXPECT_EQ(FileBytes(*disc, 0, "$.LARGE"), Pattern(1000, 3));
  // The new file's sectors are cleared before the bytes go in.
  EXPECT_EQ(disc->Drive(0)[2 * 256], 0);
}

// The catalogue takes its length from the side text, "000100". All 700 host bytes are still
// written from offset 512.
TEST(AddFileTest, SideFileLengthIsRecordedButHostBytesAreCopied) {
  auto disc = FormattedDisc();
  RecordingNotifier notes;
  NewFile file{"$.LIAR", "FF1900", "031234", "000100", "Locked"};
  ASSERT_EQ(AddFileData(*disc, 0, file, Pattern(700, 5), notes), kDone);
  CatalogueEntry e = DecodeEntry(*disc, 0, 0);
  EXPECT_EQ(e.length, 0x100u);
  EXPECT_TRUE(e.locked);
  // An address whose top two bits are both set is shown with the pair "FF": the exec text "031234"
  // reads back as "FF1234".
  EXPECT_EQ(LoadText(e.load), "FF1900");
  EXPECT_EQ(ExecText(e.exec), "FF1234");
  // Three sectors were taken for the 700 host bytes; the catalogue claims one.
  EXPECT_EQ(std::vector<uint8_t>(disc->Drive(0).begin() + 512, disc->Drive(0).begin() + 1212),
            Pattern(700, 5));
  // Free space follows the catalogue length, so the single gap starts at sector 3 even though the
  // host bytes reach into sector 4.
  ASSERT_EQ(disc->gaps[0].size(), 1u);
  EXPECT_EQ(disc->gaps[0][0].start, 3u);
}

// TINY.INF claims 0x3FFFF bytes, about 1024 sectors, though the side holds 800. The claim is
// refused however small the host file is.
TEST(AddFileTest, SideFileLengthThatRunsOffTheDiscIsRefused) {
  ScratchDir dir;
  WriteBytes(dir / "TINY", Pattern(10, 1));
  WriteText(dir / "TINY.INF", "$.TINY     001900 008023 03FFFF  ");
  auto disc = FormattedDisc();
  AddBytes(*disc, 0, "$.KEEP", Pattern(5000, 2));
  const auto before = CatalogueBytes(*disc, 0);
  RecordingNotifier notes;
  EXPECT_EQ(AddFile(*disc, 0, dir / "TINY", notes), kRefused);
  EXPECT_THAT(Texts(notes), ElementsAre("Length Of File $.TINY Does Not Fit On Disc"));
  EXPECT_EQ(CatalogueBytes(*disc, 0), before);
  EXPECT_EQ(FileBytes(*disc, 0, "$.KEEP"), Pattern(5000, 2));

  // Near the top of the disc a smaller claim runs past the last sector just the same.
  notes.messages.clear();
  // KEEP takes sectors 2-21 (5000 bytes round up to 20 sectors), so FILL takes 22-791 and leaves
  // eight sectors. A claim of 0x0A00 bytes needs ten of them and is refused. A claim of 0x0800
  // bytes needs exactly eight, so it fits and ends at 799.
  AddBytes(*disc, 0, "$.FILL", Pattern(256 * 770, 3));  // up to sector 791
  EXPECT_EQ(AddFileData(*disc, 0, NewFile{"$.END", "0", "0", "000A00", " "}, Bytes{1}, notes),
            kRefused);
  EXPECT_THAT(Texts(notes), ElementsAre("Length Of File $.END Does Not Fit On Disc"));
  EXPECT_EQ(AddFileData(*disc, 0, NewFile{"$.END", "0", "0", "000800", " "}, Bytes{1}, notes),
            kDone);
  EXPECT_EQ(LastUsedSector(*disc, 0), 799);
}

// Only the exact text "Locked" sets the lock bit. The lowercase form leaves the file unlocked.
TEST(AddFileTest, LowerCaseLockTextDoesNotLock) {
  auto disc = FormattedDisc();
  RecordingNotifier notes;
  NewFile file = Named("$.OPEN", 1);
  file.lock = "locked";
  ASSERT_EQ(AddFileData(*disc, 0, file, Bytes{1}, notes), kDone);
  EXPECT_FALSE(DecodeEntry(*disc, 0, 0).locked);
}

// A 40-track side has 400 sectors. After deleting A the free runs are 2-101 (100 sectors) and
// 103-399 (297 sectors). A file one byte over 297 sectors needs 298, so no single run holds it.
TEST(AddFileTest, RefusesWhenNoRunIsLargeEnough) {
  auto disc = FormattedDisc(40);
  AddBytes(*disc, 0, "$.A", Pattern(256 * 100, 1));  // 2-101
  AddBytes(*disc, 0, "$.B", Pattern(256, 2));        // 102
  RecordingNotifier notes;
  ASSERT_EQ(DeleteFile(*disc, 0, "$.A", false, notes), kDone);
  // Free: 2-101 (100 sectors) and 103-399 (297 sectors); neither holds 298.
  const auto before = CatalogueBytes(*disc, 0);
  // A refused add must not step the cycle number either.
  const uint8_t cycle = disc->Drive(0)[260];
  EXPECT_EQ(AddFileData(*disc, 0, Named("$.C", 297 * 256 + 1), Pattern(297 * 256 + 1, 3), notes),
            kRefused);
  EXPECT_THAT(notes.messages,
              ElementsAre(Message{"Not Enough Free Contiguous Space on Disc", "Sectorium"}));
  EXPECT_EQ(CatalogueBytes(*disc, 0), before);
  EXPECT_EQ(disc->Drive(0)[260], cycle);
  // Exactly the larger run fits.
  notes.messages.clear();
  // A file of exactly 297 sectors fills the upper run and starts at 103.
  EXPECT_EQ(AddFileData(*disc, 0, Named("$.C", 297 * 256), Pattern(297 * 256, 3), notes), kDone);
  EXPECT_EQ(DecodeEntry(*disc, 0, 0).start, 103u);
}

// A host file one byte larger than a whole side gets the space message, not a length or directory
// message.
TEST(AddFileTest, HostFileLargerThanASideIsRefused) {
  ScratchDir dir;
  WriteBytes(dir / "HUGE", std::vector<uint8_t>(kDriveSize + 1, 1));
  auto disc = FormattedDisc();
  RecordingNotifier notes;
  EXPECT_EQ(AddFile(*disc, 0, dir / "HUGE", notes), kRefused);
  EXPECT_THAT(Texts(notes), ElementsAre("Not Enough Free Contiguous Space on Disc"));
}

// Thirty-one entries fill a single catalogue, because 31 * 8 = 248 is the largest count used.
TEST(AddFileTest, RefusesAFullDirectoryAndAnExistingName) {
  auto disc = FormattedDisc();
  for (int i = 0; i < 31; ++i) AddBytes(*disc, 0, "$.F" + std::to_string(i), {uint8_t(i)});
  const auto before = CatalogueBytes(*disc, 0);
  RecordingNotifier notes;
  // The space check comes first, then the directory, then the name.
  EXPECT_EQ(AddFileData(*disc, 0, Named("$.F0", 0), {}, notes), kRefused);
  EXPECT_THAT(Texts(notes), ElementsAre("Directory Full"));
  notes.messages.clear();
  std::vector<uint8_t> too_big(kDriveSize, 0);
  // A file the size of a whole side fails the space check first, so "Directory Full" is not
  // reported.
  EXPECT_EQ(AddFileData(*disc, 0, Named("$.F0", too_big.size()), too_big, notes), kRefused);
  EXPECT_THAT(Texts(notes), ElementsAre("Not Enough Free Contiguous Space on Disc"));
  EXPECT_EQ(CatalogueBytes(*disc, 0), before);

  auto other = FormattedDisc();
  AddBytes(*other, 0, "$.ELITE", {1, 2, 3});
  notes.messages.clear();
  // Names are compared without regard to case. The message repeats the name as it was typed.
  EXPECT_EQ(AddFileData(*other, 0, Named("$.elite", 1), Bytes{9}, notes), kRefused);
  EXPECT_THAT(Texts(notes), ElementsAre("File $.elite Already Exists"));
  EXPECT_EQ(FileCount(*other, 0), 1);
}

// The count byte 250 is 31.25 entries and counts 31, which already fills the catalogue.
TEST(AddFileTest, CountByteThatRoundsTo31IsFull) {
  auto disc = FormattedDisc();
  RecordingNotifier notes;
  disc->Drive(0)[261] = 250;  // 31.25 entries
  EXPECT_EQ(AddFileData(*disc, 0, Named("$.X", 1), Bytes{1}, notes), kRefused);
  EXPECT_THAT(Texts(notes), ElementsAre("Directory Full"));
}

// The count bytes seen here round halves to the even whole number: 244 (30.5) and 236 (29.5) both
// count 30. Every write stores a whole multiple of eight, such as 248 and 232.
TEST(AddFileTest, CountBytesAreWrittenAsWholeEntries) {
  auto disc = FormattedDisc();
  for (int i = 0; i < 30; ++i) AddBytes(*disc, 0, "$.F" + std::to_string(i), {uint8_t(i)});
  disc->Drive(0)[261] = 244;  // 30.5 entries: counts 30
  AddBytes(*disc, 0, "$.NEW", {1});
  EXPECT_EQ(disc->Drive(0)[261], 248);
  EXPECT_EQ(FileCount(*disc, 0), 31);

  disc->Drive(0)[261] = 236;  // 29.5 entries: counts 30
  ASSERT_EQ(FileCount(*disc, 0), 30);
  RecordingNotifier notes;
  ASSERT_EQ(DeleteFile(*disc, 0, "$.F5", false, notes), kDone);
  // If the count were lowered from the raw 236 (236 - 8 = 228, i.e. 28.5 entries rounding to 28),
  // a file would vanish. Instead the count is rewritten from the 30 counted entries, giving 29.
  EXPECT_EQ(FileCount(*disc, 0), 29) << "deleting one file must not hide another";
  EXPECT_EQ(disc->Drive(0)[261], 232);
}

// A 62-file disc with `first` one-sector files in the first catalogue and then `second` in
// the second, named F0.. and S0.. in the order they were added (ascending sectors from 4).
std::unique_ptr<Disc> SixtyTwoFileDisc(int first, int second) {
  // An 80-track side holds 800 sectors. With the 62-file layout, sectors 2-3 hold the second
  // catalogue, so files start at sector 4.
  auto disc = FormattedDisc(80, true);
  for (int i = 0; i < first; ++i) AddBytes(*disc, 0, "$.F" + std::to_string(i), {uint8_t(i)});
  for (int i = 0; i < second; ++i) {
    AddBytes(*disc, 0, "$.S" + std::to_string(i), {uint8_t(100 + i)});
  }
  return disc;
}

TEST(AddFileTest, SixtyTwoFileDiscOverflowsIntoTheSecondCatalogue) {
  auto disc = SixtyTwoFileDisc(31, 3);
  // 248 and 24 are 31 and 3 entries. The second catalogue only begins to fill once the first holds
  // 31.
  EXPECT_EQ(disc->Drive(0)[261], 248);
  EXPECT_EQ(disc->Drive(0)[773], 24);
  ASSERT_EQ(FileCount(*disc, 0), 34);
  // Second catalogue, descending: S2, S1, S0 - all above the first catalogue's F30.
  EXPECT_EQ(EntryName(*disc, 0, 31), "$.S2");
  EXPECT_EQ(EntryName(*disc, 0, 33), "$.S0");
  // Second-catalogue entries start 8 bytes into sector 2, after its header, so entry 31 sits at
  // 520.
  EXPECT_EQ(EntryOffset(*disc, 0, 31), 520);
  // F0 to F30 occupy sectors 4-34, so S0 starts at 35. Entry 0 is F30 at 34 and entry 30 is F0 at
  // 4.
  EXPECT_EQ(DecodeEntry(*disc, 0, 33).start, 35u);
  EXPECT_EQ(DecodeEntry(*disc, 0, 30).start, 4u);
  EXPECT_EQ(DecodeEntry(*disc, 0, 0).start, 34u);
  EXPECT_EQ(FileBytes(*disc, 0, "$.S1"), std::vector<uint8_t>{101});
}

TEST(AddFileTest, SixtyTwoFileDiscRefusesAHoleBelowAFullFirstCatalogue) {
  auto disc = SixtyTwoFileDisc(31, 0);
  RecordingNotifier notes;
  // Removing F0 frees sector 4, and TWO (two sectors) goes on top into the first catalogue,
  // filling it again.
  ASSERT_EQ(DeleteFile(*disc, 0, "$.F0", false, notes), kDone);  // hole at sector 4
  AddBytes(*disc, 0, "$.TWO", Pattern(300, 1));                  // too big for it: on top
  ASSERT_EQ(FirstCatalogueCount(*disc, 0), 31);
  const auto before = CatalogueBytes(*disc, 0);
  // ONE would fill the hole at 4, below the first catalogue's files, but that catalogue is full.
  // The refusal asks for compaction instead.
  EXPECT_EQ(AddFileData(*disc, 0, Named("$.ONE", 1), Bytes{1}, notes), kRefused);
  EXPECT_THAT(Texts(notes), ElementsAre("Directory Full - Please Compact Disc"));
  EXPECT_EQ(CatalogueBytes(*disc, 0), before);
}

TEST(AddFileTest, SixtyTwoFileDiscRefusesWhenTheSecondCatalogueIsFull) {
  auto disc = SixtyTwoFileDisc(31, 31);
  RecordingNotifier notes;
  EXPECT_EQ(AddFileData(*disc, 0, Named("$.X", 1), Bytes{1}, notes), kRefused);
  EXPECT_THAT(Texts(notes), ElementsAre("Directory Full"));

  notes.messages.clear();
  // Deleting F0 frees one first-catalogue slot and leaves a one-sector hole at sector 4.
  ASSERT_EQ(DeleteFile(*disc, 0, "$.F0", false, notes), kDone);  // room in the first, hole at 4
  const auto before = CatalogueBytes(*disc, 0);
  // Too big for the hole, so it lands above the second catalogue's files.
  EXPECT_EQ(AddFileData(*disc, 0, Named("$.X", 300), Pattern(300, 1), notes), kRefused);
  EXPECT_THAT(Texts(notes), ElementsAre("Second Directory Full - Please Compact Disc"));
  EXPECT_EQ(CatalogueBytes(*disc, 0), before);
  // A file that fits the hole goes into the first catalogue.
  notes.messages.clear();
  // A one-sector file takes the hole at 4 and so becomes the last first-catalogue entry, slot 30.
  EXPECT_EQ(AddFileData(*disc, 0, Named("$.X", 1), Bytes{1}, notes), kDone);
  EXPECT_EQ(EntryName(*disc, 0, 30), "$.X");
  EXPECT_EQ(FileCount(*disc, 0), 62);
}

// A 62-file disc whose counts only round to whole entries: an edit in one catalogue must
// neither make the sum list a slot no count covers nor wipe the side when it would.
TEST(AddFileTest, DamagedSixtyTwoFileCountsNeverCostTheSide) {
  // All 31 first-catalogue files are deleted so that only the six second-catalogue files remain.
  auto disc = SixtyTwoFileDisc(31, 6);
  RecordingNotifier notes;
  for (int i = 0; i < 31; ++i) DeleteFile(*disc, 0, "$.F" + std::to_string(i), false, notes);
  ASSERT_EQ(disc->Drive(0)[261], 0);
  // With the first count empty, 52 alone is 6.5 entries and counts 6. Adding an entry to the first
  // catalogue would make the sum 60, or 7.5 entries, which counts 8.
  disc->Drive(0)[773] = 52;  // 6.5 entries: counts 6, but 7.5 once the first holds one
  ASSERT_TRUE(ReadCatalogue(*disc, 0, notes));
  ASSERT_EQ(FileCount(*disc, 0), 6);
  ASSERT_EQ(AddFileData(*disc, 0, Named("$.NEW", 20), Pattern(20, 5), notes), kDone);
  EXPECT_TRUE(notes.messages.empty());
  // Both counts are written back as whole entries, 8 and 48, so the sum lists exactly the seven
  // files that exist.
  EXPECT_EQ(disc->Drive(0)[261], 8);
  EXPECT_EQ(disc->Drive(0)[773], 48);
  EXPECT_EQ(FileCount(*disc, 0), 7);
  EXPECT_EQ(FileBytes(*disc, 0, "$.NEW"), Pattern(20, 5));
  EXPECT_EQ(FileBytes(*disc, 0, "$.S0"), std::vector<uint8_t>{100});

  // A first count of 31.5 entries counts 32, the last its header: adding to the second
  // catalogue keeps the 31 files of the first.
  auto full_first = SixtyTwoFileDisc(31, 1);
  // The count byte 252 is 31.5 entries and counts 32, so the 32nd entry is read from header bytes.
  full_first->Drive(0)[261] = 252;
  ASSERT_EQ(FirstCatalogueCount(*full_first, 0), 32);
  notes.messages.clear();
  ASSERT_EQ(AddFileData(*full_first, 0, Named("$.TOP", 300), Pattern(300, 6), notes), kDone);
  // A 300-byte file lands above S0 and goes into the second catalogue. The first count is
  // rewritten as 31 real entries (248), and the second as 16 for S0 and TOP.
  EXPECT_EQ(full_first->Drive(0)[261], 248);
  EXPECT_EQ(full_first->Drive(0)[773], 16);
  EXPECT_EQ(FileBytes(*full_first, 0, "$.F0"), std::vector<uint8_t>{0});
  EXPECT_EQ(FileBytes(*full_first, 0, "$.TOP"), Pattern(300, 6));

  // 1.5 + 1.5 entries list three; whole counts after deleting from the first would list a
  // fourth slot, here holding no sound entry: the delete is refused and nothing changes.
  auto damaged = SixtyTwoFileDisc(2, 2);
  auto slot = damaged->Drive(0);
  // The counts are overwritten: each 12 is 1.5 entries, and the summed 24 lists three files.
  slot[261] = 12;
  slot[773] = 12;
  // These bytes go into the info sector of second-catalogue slot 1, the slot that the counts do
  // not list. Byte 5 and the bits 0x30 of byte 6 make its length read as 0x3FFxx.
  slot[SlotOffset(1, 1) + 256 + 5] = 0xFF;  // length of the unlisted slot: 0x3FFxx
  slot[SlotOffset(1, 1) + 256 + 6] |= 0x30;
  ASSERT_TRUE(ReadCatalogue(*damaged, 0, notes));
  ASSERT_EQ(FileCount(*damaged, 0), 3);
  // This snapshot copies the whole side, so the check after the refusal covers the file sectors as
  // well as the catalogue.
  const Bytes before(slot.begin(), slot.end());
  notes.messages.clear();
  EXPECT_EQ(DeleteFile(*damaged, 0, EntryName(*damaged, 0, 0), false, notes), kRefused);
  EXPECT_THAT(Texts(notes), ElementsAre("Damaged Catalogue On Drive 0 - Nothing Changed"));
  EXPECT_EQ(Bytes(slot.begin(), slot.end()), before);
}

// Three 300-byte files at rising sectors give the descending names C, B, A.
TEST(DeleteFileTest, ShiftsTheSlotsUpAndClearsTheLast) {
  auto disc = FormattedDisc();
  for (const char* name : {"$.A", "$.B", "$.C"}) AddBytes(*disc, 0, name, Pattern(300, 1));
  ASSERT_THAT(Names(*disc, 0), ElementsAre("$.C", "$.B", "$.A"));
  const uint32_t b_start = DecodeEntry(*disc, 0, 1).start;
  RecordingNotifier notes;
  // The lowercase name finds $.B, and the later slots move up one place.
  ASSERT_EQ(DeleteFile(*disc, 0, "$.b", false, notes), kDone);
  EXPECT_THAT(Names(*disc, 0), ElementsAre("$.C", "$.A"));
  // The count drops from 24 to 16. The cycle number reaches 4: three adds plus one delete.
  EXPECT_EQ(disc->Drive(0)[261], 16);
  EXPECT_EQ(disc->Drive(0)[260], 0x04);
  for (int i = 0; i < 8; ++i) {
    // The vacated last slot is cleared in both the name sector and the info sector.
    EXPECT_EQ(disc->Drive(0)[SlotOffset(0, 2) + i], 0);
    EXPECT_EQ(disc->Drive(0)[SlotOffset(0, 2) + 256 + i], 0);
  }
  // The sectors are free again; their bytes stay.
  EXPECT_EQ(disc->gaps[0][0].start, b_start);
  EXPECT_EQ(disc->Drive(0)[b_start * 256], Pattern(300, 1)[0]);
}

// A delete of a name that is not there returns kDone with no message, and the modified flag stays
// clear.
TEST(DeleteFileTest, AbsentNameChangesNothing) {
  auto disc = FormattedDisc();
  AddBytes(*disc, 0, "$.A", {1});
  disc->modified = false;
  const auto before = CatalogueBytes(*disc, 0);
  RecordingNotifier notes;
  EXPECT_EQ(DeleteFile(*disc, 0, "$.NONE", false, notes), kDone);
  EXPECT_TRUE(notes.messages.empty());
  EXPECT_EQ(CatalogueBytes(*disc, 0), before);
  EXPECT_FALSE(disc->modified);
}

// Without the option a locked file is refused, and the message quotes the typed name. With the
// option it is deleted.
TEST(DeleteFileTest, LockedFileNeedsTheOption) {
  auto disc = FormattedDisc();
  AddBytes(*disc, 0, "$.SAFE", {1}, "L");
  const auto before = CatalogueBytes(*disc, 0);
  RecordingNotifier notes;
  EXPECT_EQ(DeleteFile(*disc, 0, "$.safe", false, notes), kRefused);
  EXPECT_THAT(Texts(notes), ElementsAre("Cannot Delete Locked File : $.safe"));
  EXPECT_EQ(CatalogueBytes(*disc, 0), before);
  EXPECT_EQ(DeleteFile(*disc, 0, "$.SAFE", true, notes), kDone);
  EXPECT_EQ(FileCount(*disc, 0), 0);
}

// Deleting from the second catalogue lowers only byte 773, from 16 to 8, and the remaining S0
// moves up to slot 31.
TEST(DeleteFileTest, SecondCatalogueEntryLowersItsOwnCount) {
  auto disc = SixtyTwoFileDisc(31, 2);
  RecordingNotifier notes;
  ASSERT_EQ(DeleteFile(*disc, 0, "$.S1", false, notes), kDone);
  EXPECT_EQ(disc->Drive(0)[261], 248);
  EXPECT_EQ(disc->Drive(0)[773], 8);
  EXPECT_EQ(EntryName(*disc, 0, 31), "$.S0");
}

// One rename case: the typed text, the expected refusal message, and the text expected in the
// caller's string after the call.
struct RenameCase {
  std::string new_text;
  std::string message;     // empty when the rename succeeds
  std::string normalised;  // new_text after the call
};

// Gives googletest a readable name for each case in failure output.
void PrintTo(const RenameCase& c, std::ostream* os) { *os << c.normalised; }

class RenameFileTest : public ::testing::TestWithParam<RenameCase> {};

// GAME is locked, and the rename passes the option that allows a locked file to be renamed.
TEST_P(RenameFileTest, NormalisesAndChecksTheNewName) {
  const RenameCase& c = GetParam();
  auto disc = FormattedDisc();
  AddBytes(*disc, 0, "$.GAME", Pattern(10, 1), "L", "001900", "008023");
  AddBytes(*disc, 0, "$.OTHER", {1});
  const int slot = FindEntry(*disc, 0, "$.GAME");
  // The 8 info bytes in the second sector of the slot, which a rename must leave untouched.
  const std::vector<uint8_t> info(disc->Drive(0).begin() + EntryOffset(*disc, 0, slot) + 256,
                                  disc->Drive(0).begin() + EntryOffset(*disc, 0, slot) + 264);
  const auto before = CatalogueBytes(*disc, 0);
  RecordingNotifier notes;
  std::string new_name = c.new_text;
  // The new name is passed by reference and comes back normalised even when the rename is refused.
  int result = RenameFile(*disc, 0, new_name, "$.GAME", true, notes);
  EXPECT_EQ(new_name, c.normalised);
  if (c.message.empty()) {
    EXPECT_EQ(result, kDone);
    EXPECT_TRUE(notes.messages.empty());
    EXPECT_EQ(EntryName(*disc, 0, slot), c.normalised);
    EXPECT_TRUE(DecodeEntry(*disc, 0, slot).locked) << "the lock bit is kept";
    EXPECT_EQ(std::vector<uint8_t>(disc->Drive(0).begin() + EntryOffset(*disc, 0, slot) + 256,
                                   disc->Drive(0).begin() + EntryOffset(*disc, 0, slot) + 264),
              info);
    // The cycle number reaches 3: two adds plus the rename.
    EXPECT_EQ(disc->Drive(0)[260], 0x03);
  } else {
    EXPECT_EQ(result, kRefused);
    EXPECT_THAT(notes.messages, ElementsAre(Message{c.message, "Sectorium"}));
    EXPECT_EQ(CatalogueBytes(*disc, 0), before);
  }
}

// Surrounding spaces are trimmed, "$." is added when no directory is given, and the name is cut to
// seven characters, so "HELLOWORLD" becomes "$.HELLOWO". A clash is found without regard to case,
// and the clash message has no "File" prefix. The directory must be a single character, and
// spaces, hyphens, control bytes and non-ASCII bytes are refused.
INSTANTIATE_TEST_SUITE_P(
    Names, RenameFileTest,
    ::testing::Values(
        RenameCase{"$.GAMES", "", "$.GAMES"}, RenameCase{"  B.NEW  ", "", "B.NEW"},
        RenameCase{"HELLOWORLD", "", "$.HELLOWO"}, RenameCase{"$.ABCDEFGHIJ", "", "$.ABCDEFG"},
        RenameCase{"game", "$.game Already Exists", "$.game"},
        RenameCase{"$.other", "$.other Already Exists", "$.other"},
        RenameCase{"$.A-B", "File $.A-B Contains Illegal Characters", "$.A-B"},
        RenameCase{"MY GAME", "File $.MY GAME Contains Illegal Characters", "$.MY GAME"},
        RenameCase{"$.\x01X", "File $.\x01X Contains Illegal Characters", "$.\x01X"},
        RenameCase{"$.\xC3\xA9", "File $.\xC3\xA9 Contains Illegal Characters", "$.\xC3\xA9"},
        RenameCase{"AB.CD", "File AB.CD Does Not Contain A Valid Directory Name", "AB.CD"},
        RenameCase{".X", "File .X Does Not Contain A Valid Directory Name", ".X"}));

TEST(RenameFileTest, LockedFileNeedsTheOptionAndAbsentNameIsRefusedQuietly) {
  auto disc = FormattedDisc();
  AddBytes(*disc, 0, "$.GAME", {1}, "L");
  const auto before = CatalogueBytes(*disc, 0);
  RecordingNotifier notes;
  std::string new_name = "$.NEW";
  // A locked file without the option is refused, and the message quotes the name as typed.
  EXPECT_EQ(RenameFile(*disc, 0, new_name, "$.game", false, notes), kRefused);
  EXPECT_THAT(Texts(notes), ElementsAre("Cannot Rename Locked File : $.game"));
  notes.messages.clear();
  // Unlike a delete, renaming a name that is not there returns kRefused, but it reports nothing.
  EXPECT_EQ(RenameFile(*disc, 0, new_name, "$.NONE", true, notes), kRefused);
  EXPECT_TRUE(notes.messages.empty());
  EXPECT_EQ(CatalogueBytes(*disc, 0), before);
}

// A was added first at the lower sector, so it is slot 1.
TEST(LockFileTest, LockAndUnlockAlwaysStepTheCycle) {
  auto disc = FormattedDisc();
  AddBytes(*disc, 0, "$.A", {1});
  AddBytes(*disc, 0, "$.B", {2});
  LockFile(*disc, 0, "$.a");
  EXPECT_TRUE(DecodeEntry(*disc, 0, 1).locked);
  EXPECT_FALSE(DecodeEntry(*disc, 0, 0).locked);
  EXPECT_EQ(disc->Drive(0)[260], 0x03);
  // Locking a file that is already locked still steps the cycle number. Names that are not found
  // do not step it.
  LockFile(*disc, 0, "$.A");
  EXPECT_EQ(disc->Drive(0)[260], 0x04);
  UnlockFile(*disc, 0, "$.A");
  EXPECT_FALSE(DecodeEntry(*disc, 0, 1).locked);
  EXPECT_EQ(EntryName(*disc, 0, 1), "$.A");
  EXPECT_EQ(disc->Drive(0)[260], 0x05);
  LockFile(*disc, 0, "$.NONE");
  UnlockFile(*disc, 0, "$.NONE");
  EXPECT_EQ(disc->Drive(0)[260], 0x05);
}

TEST(SetAddressesTest, SetsBothAddressesAndKeepsTheOtherBits) {
  auto disc = FormattedDisc();
  // Start 0x100 and length 0x20000 put bits in byte 6 that must survive.
  RecordingNotifier notes;
  // PAD fills sectors 2-255, so A starts at 0x100. A start that high and a length of 0x20000 set
  // high bits in info byte 6.
  AddBytes(*disc, 0, "$.PAD", Pattern(254 * 256, 1));
  ASSERT_EQ(
      AddFileData(*disc, 0, NewFile{"$.A", "000000", "000000", "020000", " "}, Bytes{7}, notes),
      kDone);
  ASSERT_EQ(DecodeEntry(*disc, 0, 0).start, 0x100u);
  const uint8_t cycle = disc->Drive(0)[260];
  // The name is matched without regard to case. The start and length bits in byte 6 survive the
  // new addresses.
  SetAddresses(*disc, 0, "$.a", "FF1900", "038023");
  CatalogueEntry e = DecodeEntry(*disc, 0, 0);
  EXPECT_EQ(LoadText(e.load), "FF1900");
  EXPECT_EQ(ExecText(e.exec), "FF8023");
  EXPECT_EQ(e.length, 0x20000u);
  EXPECT_EQ(e.start, 0x100u);
  EXPECT_EQ(disc->Drive(0)[260], cycle + 1);
  SetAddresses(*disc, 0, "$.A", "021900", "000000");
  e = DecodeEntry(*disc, 0, 0);
  EXPECT_EQ(LoadText(e.load), "021900");
  EXPECT_EQ(e.exec, 0u);
  // An absent name leaves the cycle number alone, so only the two real changes count.
  SetAddresses(*disc, 0, "$.NONE", "000000", "000000");
  EXPECT_EQ(disc->Drive(0)[260], cycle + 2);
}

// Each pair of characters is read by its leading hex digits, and only the two low bits of the high
// pair are kept. So "1G2X3" gives 01, 02, 03, and "FF" or "ff" gives 3.
TEST(AddressTextTest, PairsOfLeadingHexDigits) {
  EXPECT_EQ(AddressFromText("FF1900"), 0x31900u);
  EXPECT_EQ(AddressFromText("021900"), 0x21900u);
  EXPECT_EQ(AddressFromText("061900"), 0x21900u);  // only the two low bits of the high pair
  EXPECT_EQ(AddressFromText("ff8023"), 0x38023u);
  EXPECT_EQ(AddressFromText("1G2X3"), 0x10203u);
  EXPECT_EQ(AddressFromText("GGGGGG"), 0u);
  EXPECT_EQ(AddressFromText(""), 0u);
}

struct AddressCase {
  std::string load, exec;
  std::string message;  // empty when accepted
  std::string load_out, exec_out;
};

void PrintTo(const AddressCase& c, std::ostream* os) { *os << c.load << "," << c.exec; }

class CheckAddressTextsTest : public ::testing::TestWithParam<AddressCase> {};

// A refused pair returns the message and leaves both strings as they were. An accepted pair is
// rewritten as six uppercase, zero-padded digits.
TEST_P(CheckAddressTextsTest, ChecksInOrder) {
  const AddressCase& c = GetParam();
  std::string load = c.load;
  std::string exec = c.exec;
  std::optional<std::string> problem = CheckAddressTexts(load, exec);
  if (c.message.empty()) {
    EXPECT_EQ(problem, std::nullopt);
    EXPECT_EQ(load, c.load_out);
    EXPECT_EQ(exec, c.exec_out);
  } else {
    EXPECT_EQ(problem, c.message);
    EXPECT_EQ(load, c.load) << "refused texts stay as typed";
  }
}

// A leading space or "&" is accepted. An empty or nine-character text is "Wrong Length", and a
// seven-digit text is "Over 18 Bits". Both length checks run before any character check, so "XYZ"
// paired with a nine-character exec reports the exec length.
INSTANTIATE_TEST_SUITE_P(
    Texts, CheckAddressTextsTest,
    ::testing::Values(AddressCase{"ff1900", "8023", "", "FF1900", "008023"},
                      AddressCase{"0", "FFFFFF", "", "000000", "FFFFFF"},
                      AddressCase{"", "1", "Load Address Is Wrong Length", "", ""},
                      AddressCase{"1234567", "1", "Load Address 1234567 Is Over 18 Bits", "", ""},
                      AddressCase{"", "", "Load Address Is Wrong Length", "", ""},
                      AddressCase{"1", "", "Exec Address Is Wrong Length", "", ""},
                      AddressCase{"1", "1234567", "Exec Address 1234567 Is Over 18 Bits", "", ""},
                      AddressCase{"12G", "1", "Load Address Contains Illegal Characters", "", ""},
                      AddressCase{"-1", "XX", "Load Address Contains Illegal Characters", "", ""},
                      AddressCase{" 1900", "1", "", "001900", "000001"},
                      AddressCase{"1900", "&8023", "", "001900", "008023"},
                      AddressCase{"XYZ", "123456789", "Exec Address Is Wrong Length", "", ""}));

// The title is trimmed and cut to 12 characters. The first eight go at bytes 0-7 and the last four
// at 256-259, so 'R' lands at 259.
TEST(SetTitleTest, StoresTwelveCharactersPaddedWithNul) {
  auto disc = FormattedDisc();
  RecordingNotifier notes;
  ASSERT_TRUE(SetTitle(*disc, 0, "  FIFTEEN CHARS!!  ", notes));
  EXPECT_EQ(GetTitle(*disc, 0), "FIFTEEN CHAR");
  EXPECT_EQ(disc->Drive(0)[259], 'R');
  EXPECT_EQ(disc->Drive(0)[260], 0x01);
  ASSERT_TRUE(SetTitle(*disc, 0, "MY DISC", notes));
  EXPECT_EQ(GetTitle(*disc, 0), "MY DISC");
  // A shorter title zero-fills the rest of both title areas.
  for (int i : {7, 256, 257, 258, 259}) EXPECT_EQ(disc->Drive(0)[i], 0) << i;
  EXPECT_TRUE(notes.messages.empty());
  ASSERT_TRUE(SetTitle(*disc, 0, "", notes));
  EXPECT_EQ(GetTitle(*disc, 0), "");
}

// Each illegal title is surrounded by spaces. The message shows the trimmed text, and the earlier
// title and cycle number stay as they were.
TEST(SetTitleTest, RefusesIllegalCharacters) {
  for (const std::string title : {"MY-DISC", "A.B", "$DISC", "X:Y", "A*", "#1", "&", "@", "^",
                                  "TAB\tX", "\xC3\xA9t\xC3\xA9"}) {
    auto disc = FormattedDisc();
    RecordingNotifier notes;
    ASSERT_TRUE(SetTitle(*disc, 0, "KEEP", notes));
    EXPECT_FALSE(SetTitle(*disc, 0, " " + title + " ", notes)) << title;
    EXPECT_THAT(Texts(notes), ElementsAre("Title " + title + " Contains Illegal Characters"));
    EXPECT_EQ(GetTitle(*disc, 0), "KEEP");
    EXPECT_EQ(disc->Drive(0)[260], 0x01);
  }
}

// Only bits 4-5 of byte 262 change. The boot option neither steps the cycle number nor marks the
// disc modified.
TEST(SetBootOptionTest, ChangesOnlyBitsFourAndFive) {
  auto disc = FormattedDisc();
  disc->Drive(0)[262] = 0xC7;  // sector count bits and the bits that must stay as they are
  for (int option : {0, 1, 2, 3}) {
    SetBootOption(*disc, 0, option);
    EXPECT_EQ(BootOption(*disc, 0), option);
    EXPECT_EQ(disc->Drive(0)[262] & 0xCF, 0xC7);
  }
  EXPECT_EQ(disc->Drive(0)[260], 0);
  EXPECT_FALSE(disc->modified);
}

}  // namespace
}  // namespace sectorium
