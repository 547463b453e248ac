/*
 * Checks each blank disc kind, found by its command-line name. Formatting a disc prefilled with
 * 0x6B must clear only the formatted sectors and write an empty catalogue on each side. It must
 * also leave one free run after the catalogue, clear the modified flag and raise no message.
 * Single-sided kinds leave the second side untouched, and each case also checks the drive summary
 * and the size of the saved image.
 */
#include "core/blank_disc.h"

#include <gtest/gtest.h>

#include "core/image_file.h"
#include "test_support.h"

namespace sectorium {
namespace {

using namespace sectorium::testing;

// One row per blank kind. sector_count is per side, and a 62-file kind has a four-sector catalogue
// instead of two.
struct BlankCase {
  const char* cli_name;
  const char* caption;
  const char* image_path;
  int sides;
  int sector_count;
  bool watford;
  const char* summary;  // of drive 0
  size_t saved_size;    // of the image written under image_path
};

// Names each parameterised case in test output by its command-line name.
void PrintTo(const BlankCase& c, std::ostream* os) { *os << c.cli_name; }

class BlankDiscTest : public ::testing::TestWithParam<BlankCase> {};

TEST_P(BlankDiscTest, FormatsTheDrivesOfItsKind) {
  const BlankCase& c = GetParam();
  const BlankDiscKind* kind = FindBlankDiscKind(c.cli_name);
  ASSERT_NE(kind, nullptr);
  EXPECT_EQ(kind->caption, c.caption);
  EXPECT_EQ(kind->image_path, c.image_path);

  auto disc = NewDisc();
  // 0x6B marks every byte, so any byte the format leaves alone still reads 0x6B afterwards.
  std::fill(disc->buffer.begin(), disc->buffer.end(), 0x6B);
  disc->modified = true;
  RecordingNotifier notes;
  MakeBlankDisc(*disc, *kind, notes);
  EXPECT_TRUE(notes.messages.empty());
  EXPECT_FALSE(disc->modified);
  for (int drive = 0; drive < c.sides; ++drive) {
    EXPECT_EQ(SectorCount(*disc, drive), c.sector_count);
    EXPECT_EQ(IsWatford(*disc, drive), c.watford);
    EXPECT_EQ(FileCount(*disc, drive), 0);
    EXPECT_EQ(GetTitle(*disc, drive), "");
    EXPECT_EQ(CycleNumber(*disc, drive), 0);
    EXPECT_EQ(BootOption(*disc, drive), 0);
    ASSERT_EQ(disc->gaps[drive].size(), 1u);
    // The free run starts right after the catalogue, at sector 4 for the 62-file format and 2
    // otherwise, and ends at the last sector.
    EXPECT_EQ(disc->gaps[drive][0].start, c.watford ? 4u : 2u);
    EXPECT_EQ(disc->gaps[drive][0].start + disc->gaps[drive][0].length,
              static_cast<uint32_t>(c.sector_count));
    // Only the formatted tracks are cleared.
    const int end = c.sector_count * kSectorSize;
    EXPECT_EQ(disc->Drive(drive)[end - 1], 0);
    // An 80-track side fills its whole slot, so a byte past the formatted area exists only for the
    // 40-track kinds.
    if (end < kDriveSize) {
      EXPECT_EQ(disc->Drive(drive)[end], 0x6B);
    }
  }
  if (c.sides == 1) {
    EXPECT_EQ(disc->Drive(1)[0], 0x6B) << "the hidden side is left as it was";
  }
  EXPECT_EQ(DriveSummary(*disc, 0), c.summary);

  ScratchDir dir;
  std::string error;
  ASSERT_TRUE(SaveImage(*disc, 0, dir / c.image_path, true, &error)) << error;
  // Double-sided images save both full sides, 2 × 800 × 256 = 409600 bytes. Single-sided images
  // stop after the last used sector: 2 catalogue sectors give 512 bytes and 4 give 1024.
  EXPECT_EQ(ReadBytes(dir / c.image_path).size(), c.saved_size);
}

// Free space is the sector count times 256, less the catalogue: for example 800 × 256 − 512 =
// 204288, or 400 × 256 − 1024 = 101376.
INSTANTIATE_TEST_SUITE_P(
    Kinds, BlankDiscTest,
    ::testing::Values(BlankCase{"80dsd", "80 Track DSD (400K .dsd)", "NewDisc.dsd", 2, 800, false,
                                "Drive 0 : 0 file(s),  204288 Bytes Free,  512 Bytes Used", 409600},
                      BlankCase{"80ssd", "80 Track SSD (200K .ssd)", "NewDisc.ssd", 1, 800, false,
                                "Drive 0 : 0 file(s),  204288 Bytes Free,  512 Bytes Used", 512},
                      BlankCase{"40ssd", "40 Track SSD (100K .ssd)", "NewDisc.ssd", 1, 400, false,
                                "Drive 0 : 0 file(s),  101888 Bytes Free,  512 Bytes Used", 512},
                      BlankCase{"80dsd-62", "80 Track DSD (400K .dsd) - Watford DFS 62 File Format",
                                "NewDisc.dsd", 2, 800, true,
                                "Drive 0 : 0 file(s),  203776 Bytes Free,  1024 Bytes Used",
                                409600},
                      BlankCase{"80ssd-62", "80 Track SSD (200K .ssd) - Watford DFS 62 File Format",
                                "NewDisc.ssd", 1, 800, true,
                                "Drive 0 : 0 file(s),  203776 Bytes Free,  1024 Bytes Used", 1024},
                      BlankCase{"40ssd-62", "40 Track SSD (100K .ssd) - Watford DFS 62 File Format",
                                "NewDisc.ssd", 1, 400, true,
                                "Drive 0 : 0 file(s),  101376 Bytes Free,  1024 Bytes Used",
                                1024}));

TEST(BlankDiscTest, UnknownKindIsNotFound) {
  // The lookup is case-sensitive, and an empty name matches no kind.
  EXPECT_EQ(FindBlankDiscKind("80DSD"), nullptr);
  EXPECT_EQ(FindBlankDiscKind(""), nullptr);
}

}  // namespace
}  // namespace sectorium
