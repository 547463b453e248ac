#include "core/compact.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "test_support.h"

namespace sectorium {
namespace {

using ::testing::ElementsAre;
using namespace sectorium::testing;

std::vector<uint8_t> Slot(const Disc& disc, int drive) {
  auto d = disc.Drive(drive);
  return std::vector<uint8_t>(d.begin(), d.end());
}

TEST(CompactTest, MovesFilesDownBackToBack) {
  auto disc = FormattedDisc();
  // Files at 0x10-0x14 (slot 1) and 0x30-0x31 (slot 0); the last sector of each only partly used.
  PutRawCatalogue(*disc, 0, {{'$', "HIGH", 0x30, 0x1F0}, {'$', "LOW", 0x10, 0x480}});
  // Bytes that the moved files do not cover keep what was there.
  disc->Drive(0)[6 * 256 + 0x80] = 0xC3;
  RecordingNotifier notes;
  ASSERT_TRUE(ReadCatalogue(*disc, 0, notes));
  const auto low = FileBytes(*disc, 0, "$.LOW");
  const auto high = FileBytes(*disc, 0, "$.HIGH");

  CompactDrive(*disc, 0, notes);
  EXPECT_TRUE(notes.messages.empty());
  EXPECT_EQ(DecodeEntry(*disc, 0, 1).start, 2u);
  EXPECT_EQ(DecodeEntry(*disc, 0, 0).start, 7u);
  EXPECT_EQ(FileBytes(*disc, 0, "$.LOW"), low);
  EXPECT_EQ(FileBytes(*disc, 0, "$.HIGH"), high);
  EXPECT_EQ(disc->Drive(0)[6 * 256 + 0x80], 0xC3);
  ASSERT_EQ(disc->gaps[0].size(), 1u);
  EXPECT_EQ(disc->gaps[0][0].start, 9u);
  EXPECT_EQ(disc->gaps[0][0].length, 800u - 9);
  EXPECT_EQ(disc->Drive(0)[260], 0) << "compaction does not step the cycle number";
  EXPECT_TRUE(disc->modified);
}

TEST(CompactTest, KeepsTheOtherBitsOfTheStartSectorByte) {
  auto disc = FormattedDisc();
  PutRawCatalogue(*disc, 0, {{'$', "F", 0x150, 0x31234, 0x3FFFF, 0x2ABCD, true}});
  RecordingNotifier notes;
  ASSERT_TRUE(ReadCatalogue(*disc, 0, notes));
  CompactDrive(*disc, 0, notes);
  CatalogueEntry e = DecodeEntry(*disc, 0, 0);
  EXPECT_EQ(e.start, 2u);
  EXPECT_EQ(e.length, 0x31234u);
  EXPECT_EQ(e.load, 0x3FFFFu);
  EXPECT_EQ(e.exec, 0x2ABCDu);
  EXPECT_TRUE(e.locked);
}

TEST(CompactTest, SecondRunChangesNothingButTheFlag) {
  auto disc = FormattedDisc();
  for (int i = 0; i < 6; ++i) AddBytes(*disc, 0, "$.F" + std::to_string(i), Pattern(300 * i, i));
  RecordingNotifier notes;
  for (int i : {1, 4}) DeleteFile(*disc, 0, "$.F" + std::to_string(i), false, notes);
  CompactDrive(*disc, 0, notes);
  const auto once = Slot(*disc, 0);
  disc->modified = false;
  CompactDrive(*disc, 0, notes);
  EXPECT_EQ(Slot(*disc, 0), once);
  EXPECT_TRUE(disc->modified);
  for (int i : {0, 2, 3, 5}) {
    EXPECT_EQ(FileBytes(*disc, 0, "$.F" + std::to_string(i)), Pattern(300 * i, i)) << i;
  }
  EXPECT_EQ(disc->gaps[0][0].start, 2u + 1 + 3 + 4 + 6);
}

TEST(CompactTest, SixtyTwoFileDiscFillsTheFirstCatalogueFromTheSecond) {
  auto disc = FormattedDisc(80, true);
  for (int i = 0; i < 31; ++i) AddBytes(*disc, 0, "$.F" + std::to_string(i), Pattern(10, i));
  for (int i = 0; i < 5; ++i) AddBytes(*disc, 0, "$.S" + std::to_string(i), Pattern(300, 50 + i));
  RecordingNotifier notes;
  for (const char* gone : {"$.F3", "$.F20"})
    ASSERT_EQ(DeleteFile(*disc, 0, gone, false, notes), kDone);
  ASSERT_EQ(FirstCatalogueCount(*disc, 0), 29);
  ASSERT_EQ(SecondCatalogueCount(*disc, 0), 5);
  // Second catalogue slots 0-4 hold S4..S0; slots 3 and 4 are S1 and S0.
  ASSERT_EQ(EntryName(*disc, 0, 29 + 3), "$.S1");

  CompactDrive(*disc, 0, notes);
  EXPECT_TRUE(notes.messages.empty());
  EXPECT_EQ(disc->Drive(0)[261], 31 * 8);
  EXPECT_EQ(disc->Drive(0)[773], 3 * 8);
  EXPECT_EQ(EntryName(*disc, 0, 0), "$.S1");
  EXPECT_EQ(EntryName(*disc, 0, 1), "$.S0");
  EXPECT_EQ(EntryName(*disc, 0, 2), "$.F30");
  const std::vector<std::string> names = Names(*disc, 0);
  EXPECT_THAT(std::vector<std::string>(names.begin() + 31, names.end()),
              ElementsAre("$.S4", "$.S3", "$.S2"));
  // The emptied second-catalogue slots are zero.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(disc->Drive(0)[SlotOffset(1, 3) + i], 0);
  // Every file kept its bytes, and starts descend through both catalogues as they should.
  for (int i = 0; i < 31; ++i) {
    if (i == 3 || i == 20) continue;
    EXPECT_EQ(FileBytes(*disc, 0, "$.F" + std::to_string(i)), Pattern(10, i)) << i;
  }
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(FileBytes(*disc, 0, "$.S" + std::to_string(i)), Pattern(300, 50 + i)) << i;
  }
  for (int c = 0; c < 2; ++c) {
    const int first = c == 0 ? 0 : 31;
    const int last = c == 0 ? 31 : 34;
    for (int i = first + 1; i < last; ++i) {
      EXPECT_GT(DecodeEntry(*disc, 0, i - 1).start, DecodeEntry(*disc, 0, i).start) << i;
    }
  }
  EXPECT_GT(DecodeEntry(*disc, 0, 33).start, DecodeEntry(*disc, 0, 0).start);
  EXPECT_EQ(DecodeEntry(*disc, 0, 30).start, 4u);
  EXPECT_EQ(disc->gaps[0][0].start, 4u + 29 + 5 * 2);
}

TEST(CompactTest, OutOfOrderEntriesKeepTheirBytes) {
  auto disc = FormattedDisc();
  // Ascending instead of descending: moving slot 1 first would overwrite slot 0's file.
  PutRawCatalogue(*disc, 0, {{'$', "LOW", 3, 500}, {'$', "HIGH", 10, 2000}, {'$', "MID", 6, 700}});
  RecordingNotifier notes;
  ASSERT_TRUE(ReadCatalogue(*disc, 0, notes));
  std::map<std::string, std::vector<uint8_t>> before;
  for (const char* name : {"$.LOW", "$.MID", "$.HIGH"}) before[name] = FileBytes(*disc, 0, name);

  CompactDrive(*disc, 0, notes);
  for (const auto& [name, bytes] : before) EXPECT_EQ(FileBytes(*disc, 0, name), bytes) << name;
  EXPECT_EQ(DecodeEntry(*disc, 0, FindEntry(*disc, 0, "$.LOW")).start, 2u);
  EXPECT_EQ(DecodeEntry(*disc, 0, FindEntry(*disc, 0, "$.MID")).start, 4u);
  EXPECT_EQ(DecodeEntry(*disc, 0, FindEntry(*disc, 0, "$.HIGH")).start, 7u);
}

TEST(CompactTest, OverlappingEntriesEachKeepTheirOwnBytes) {
  auto disc = FormattedDisc();
  PutRawCatalogue(*disc, 0, {{'$', "INNER", 12, 3 * 256}, {'$', "OUTER", 10, 5 * 256}});
  // PutRawCatalogue wrote INNER first; OUTER's pattern now covers both.
  RecordingNotifier notes;
  ASSERT_TRUE(ReadCatalogue(*disc, 0, notes));
  const auto outer = FileBytes(*disc, 0, "$.OUTER");
  const auto inner = FileBytes(*disc, 0, "$.INNER");
  ASSERT_TRUE(std::equal(inner.begin(), inner.end(), outer.begin() + 2 * 256));

  CompactDrive(*disc, 0, notes);
  EXPECT_EQ(FileBytes(*disc, 0, "$.OUTER"), outer);
  EXPECT_EQ(FileBytes(*disc, 0, "$.INNER"), inner);
  EXPECT_EQ(DecodeEntry(*disc, 0, 1).start, 2u);
  EXPECT_EQ(DecodeEntry(*disc, 0, 0).start, 7u);
  EXPECT_EQ(disc->gaps[0][0].start, 10u);
}

TEST(CompactTest, CountBytesThatAreNotMultiplesOfEightMoveEveryListedFile) {
  auto disc = FormattedDisc(80, true);
  // 20 + 4 bytes count three files, though the first catalogue rounds to two and the second
  // to none: the third listed file is second-catalogue slot 0.
  PutRawCatalogue(*disc, 0, {{'$', "A", 8, 256}, {'$', "B", 6, 512}});
  PutRawEntry(*disc, 0, 1, 0, {'$', "C", 5, 256});
  auto c = Pattern(256, 0xCC);
  std::copy(c.begin(), c.end(), disc->Drive(0).begin() + 5 * 256);
  disc->Drive(0)[261] = 20;
  disc->Drive(0)[773] = 4;
  RecordingNotifier notes;
  ASSERT_TRUE(ReadCatalogue(*disc, 0, notes));
  ASSERT_EQ(FileCount(*disc, 0), 3);
  ASSERT_EQ(EntryName(*disc, 0, 2), "$.C");
  std::map<std::string, std::vector<uint8_t>> before;
  for (const char* name : {"$.A", "$.B", "$.C"}) before[name] = FileBytes(*disc, 0, name);

  CompactDrive(*disc, 0, notes);
  EXPECT_TRUE(notes.messages.empty());
  for (const auto& [name, bytes] : before) EXPECT_EQ(FileBytes(*disc, 0, name), bytes) << name;
  std::set<uint32_t> starts;
  for (int i = 0; i < FileCount(*disc, 0); ++i) starts.insert(DecodeEntry(*disc, 0, i).start);
  EXPECT_EQ(starts, (std::set<uint32_t>{4, 5, 7}));
}

TEST(CompactTest, WatfordMergeKeepsExactlyTheListedFiles) {
  // One first-catalogue file and second count bytes that are not whole entries: 8 + 20 bytes
  // list three second-catalogue files where 20 alone rounds to two; 8 + 12 list one where 12
  // alone rounds to two.
  struct Case {
    uint8_t second_count;
    int written;
  };
  for (const Case& c : {Case{20, 3}, Case{12, 2}}) {
    auto disc = FormattedDisc(80, true);
    PutRawCatalogue(*disc, 0, {{'$', "F", 40, 300}});
    for (int k = 0; k < c.written; ++k) {
      PutRawEntry(*disc, 0, 1, k, {'$', "S" + std::to_string(k), 60u - 10 * k, 256});
      auto bytes = Pattern(256, static_cast<uint8_t>(0x70 + k));
      std::copy(bytes.begin(), bytes.end(), disc->Drive(0).begin() + (60 - 10 * k) * 256);
    }
    disc->Drive(0)[773] = c.second_count;
    RecordingNotifier notes;
    ASSERT_TRUE(ReadCatalogue(*disc, 0, notes));
    std::vector<std::string> listed = Names(*disc, 0);
    std::map<std::string, std::vector<uint8_t>> before;
    for (const std::string& name : listed) before[name] = FileBytes(*disc, 0, name);

    CompactDrive(*disc, 0, notes);
    EXPECT_TRUE(notes.messages.empty());
    std::vector<std::string> after = Names(*disc, 0);
    std::sort(listed.begin(), listed.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, listed) << "second count byte " << int{c.second_count};
    for (const auto& [name, bytes] : before) EXPECT_EQ(FileBytes(*disc, 0, name), bytes) << name;
    ASSERT_EQ(disc->gaps[0].size(), 1u);
    EXPECT_EQ(disc->gaps[0][0].start + disc->gaps[0][0].length, 800u);
  }
}

TEST(CompactTest, FullFirstCountByteStillFindsTheSecondCatalogue) {
  auto disc = FormattedDisc(80, true);
  PutRawCatalogue(*disc, 0, {{'$', "F", 40, 300}});
  for (int k = 1; k < 31; ++k) PutRawEntry(*disc, 0, 0, k, {'$', "Z" + std::to_string(k), 0, 0});
  for (int k = 0; k < 2; ++k) {
    PutRawEntry(*disc, 0, 1, k, {'$', "S" + std::to_string(k), 60u - 10 * k, 256});
    auto bytes = Pattern(256, static_cast<uint8_t>(0x70 + k));
    std::copy(bytes.begin(), bytes.end(), disc->Drive(0).begin() + (60 - 10 * k) * 256);
  }
  // 255 rounds to 32: a 32nd first-catalogue "entry" made of the header bytes.
  disc->Drive(0)[261] = 255;
  disc->Drive(0)[773] = 16;
  RecordingNotifier notes;
  ASSERT_TRUE(ReadCatalogue(*disc, 0, notes));
  ASSERT_EQ(EntryName(*disc, 0, 32), "$.S0");

  CompactDrive(*disc, 0, notes);
  EXPECT_TRUE(notes.messages.empty());
  EXPECT_EQ(FileBytes(*disc, 0, "$.S0"), Pattern(256, 0x70));
  EXPECT_EQ(FileBytes(*disc, 0, "$.S1"), Pattern(256, 0x71));
  EXPECT_EQ(FileBytes(*disc, 0, "$.F"), Pattern(300, 0x40));
  EXPECT_EQ(DecodeEntry(*disc, 0, FindEntry(*disc, 0, "$.S1")).start, 4u + 30 + 2);
  EXPECT_EQ(DecodeEntry(*disc, 0, FindEntry(*disc, 0, "$.S0")).start, 4u + 30 + 3);
  // The header's bytes, listed as a 32nd entry before, are gone with whole counts: the free
  // space is one run to the end of the side.
  EXPECT_EQ(FileCount(*disc, 0), 33);
  ASSERT_EQ(disc->gaps[0].size(), 1u);
  EXPECT_EQ(disc->gaps[0][0].start + disc->gaps[0][0].length, 800u);
}

TEST(CompactTest, AnOverfullSecondCountBehindAFullFirstCatalogueLeavesOneFreeRun) {
  // 31 files in the first catalogue; the second count byte 255 lists 31 entries (one file and
  // 30 empty ones, a sector each) and, rounded, a 32nd whose information bytes are the first
  // bytes of sector 4: a "file" of 256 sectors at 256.
  auto disc = FormattedDisc(80, true);
  for (int k = 0; k < 31; ++k) {
    PutRawEntry(*disc, 0, 0, k, {'$', "F" + std::to_string(k), 100u - k, 256});
  }
  PutRawEntry(*disc, 0, 1, 0, {'$', "S", 200, 256});
  disc->Drive(0)[261] = 248;
  disc->Drive(0)[773] = 255;
  const uint8_t phantom[8] = {0, 0, 0, 0, 0x00, 0x00, 0x11, 0x00};  // 65536 bytes at 256
  std::copy(std::begin(phantom), std::end(phantom), disc->Drive(0).begin() + 4 * 256);
  RecordingNotifier notes;
  ASSERT_TRUE(ReadCatalogue(*disc, 0, notes));
  ASSERT_EQ(FileCount(*disc, 0), 63);

  CompactDrive(*disc, 0, notes);
  EXPECT_TRUE(notes.messages.empty());
  EXPECT_EQ(FileCount(*disc, 0), 62);
  EXPECT_GE(FindEntry(*disc, 0, "$.S"), 0);
  ASSERT_EQ(disc->gaps[0].size(), 1u);
  EXPECT_EQ(disc->gaps[0][0].start, 4u + 62);
  EXPECT_EQ(disc->gaps[0][0].start + disc->gaps[0][0].length, 800u);
}

TEST(CompactTest, EntriesThatCannotAllFitOnTheSideAreLeftAlone) {
  auto disc = FormattedDisc(40);
  // Two entries share sectors 100-349: side by side they would need 500 of the 398 sectors.
  PutRawCatalogue(*disc, 0, {{'$', "B", 100, 250 * 256}, {'$', "A", 100, 250 * 256}});
  RecordingNotifier notes;
  ASSERT_TRUE(ReadCatalogue(*disc, 0, notes));
  const auto before = Slot(*disc, 0);
  CompactDrive(*disc, 0, notes);
  EXPECT_THAT(Texts(notes), ElementsAre("Cannot Compact Disc : Files Do Not Fit On Disc"));
  EXPECT_EQ(Slot(*disc, 0), before);
  EXPECT_FALSE(disc->modified);
}

}  // namespace
}  // namespace sectorium
