/*
 * Tests the screen mode painter. A test writes bytes to a blank disc, and PaintScreenFile paints
 * them into the 640 × 512 picture using the palette from CurrentPalette. PictureIs then checks
 * every pixel against a rule of (x, y). The tests cover each mode's pixel layout, Mode 2's
 * flashing colours, and painting only whole character rows. They also cover the bounds of a
 * drive's slot in DiscBuffer, the palette table's defaults, changes and per-mode reset, and
 * PaletteFromPhysical's errors.
 */
#include "viewers/screen_mode.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "picture_test_support.h"
#include "recording_sink.h"

namespace sectorium::viewers {
namespace {

using testing::FormatBlank;
using testing::PlaceBytes;

const Rgb kBlack = PhysicalColour(0);
const Rgb kRed = PhysicalColour(1);
const Rgb kYellow = PhysicalColour(3);
const Rgb kBlue = PhysicalColour(4);
const Rgb kWhite = PhysicalColour(7);

// The whole 640 × 512 picture against a rule for every pixel.
::testing::AssertionResult PictureIs(const PixelBuffer& got,
                                     const std::function<Rgb(int x, int y)>& wanted) {
  // Builds the expected picture from the rule, so SamePicture reports the first differing pixel
  // and writes the side-by-side file on failure.
  PixelBuffer expected(kScreenWidth, kScreenHeight);
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) expected.Set(x, y, wanted(x, y));
  }
  return testing::SamePicture(got, expected);
}

// Paints `data` as a file at sector 2 of drive 0 of a blank disc.
PixelBuffer Paint(int mode, const std::vector<uint8_t>& data, const PaletteTable& table = {},
                  bool second_phase = false) {
  Disc disc;
  FormatBlank(disc);
  // The bytes go straight to sector 2, so painting reads them through FileSource without a
  // catalogue entry.
  FileSource file = PlaceBytes(disc, 0, 2, data);
  PixelBuffer picture(kScreenWidth, kScreenHeight);
  EXPECT_TRUE(
      PaintScreenFile(disc, file, mode, CurrentPalette(table, mode, second_phase), picture));
  return picture;
}

TEST(ScreenMode, Mode0BytesOf80DrawAVerticalLineAtTheLeftOfEveryCell) {
  // Each byte lights only the leftmost of its eight one-pixel-wide pixels, in every scan line.
  // That draws white columns at x = 0, 8, 16 and so on.
  PixelBuffer picture = Paint(0, std::vector<uint8_t>(20480, 0x80));
  EXPECT_TRUE(PictureIs(picture, [](int x, int) { return x % 8 == 0 ? kWhite : kBlack; }));
}

TEST(ScreenMode, Mode4PaintsOnlyItsFirst10240BytesAtDoubleWidth) {
  // Each character row gets its own first byte, so a row painted from the wrong bytes shows.
  std::vector<uint8_t> data(12000, 0xFF);
  for (size_t q = 0; q * 320 < data.size(); ++q) {
    for (size_t j = 0; j < 320 && q * 320 + j < data.size(); ++j) {
      data[q * 320 + j] = q % 2 == 0 ? 0x80 : 0x01;
    }
  }
  PixelBuffer picture = Paint(4, data);
  EXPECT_TRUE(PictureIs(picture, [](int x, int y) {
    const int cell_x = x % 16;
    // Even rows use &80, which lights the leftmost 2-pixel-wide pixel of each 16-pixel cell. Odd
    // rows use &01, which lights the rightmost. For example, at y = 20 (row 1) only x % 16 >= 14
    // is white.
    const bool lit = (y / 16) % 2 == 0 ? cell_x < 2 : cell_x >= 14;
    return lit ? kWhite : kBlack;
  }));
}

TEST(ScreenMode, FourColourModesTakeTheirBitPairsFromBothNibbles) {
  // &88: one pixel of logical 3 then three of 0. &F0: four pixels of logical 2.
  std::vector<uint8_t> data(640, 0);
  data[0] = 0x88;
  // Byte 8 is the first byte of the next 8-byte cell, so its pixels start at 4 × w.
  data[8] = 0xF0;
  for (int mode : {1, 5}) {
    const int w = mode == 1 ? 2 : 4;
    PixelBuffer picture = Paint(mode, data);
    EXPECT_TRUE(PictureIs(picture,
                          [w](int x, int y) {
                            // A byte covers one scan line drawn two pixels high, so only y = 0 and
                            // 1 are painted.
                            if (y > 1) return kBlack;
                            if (x < w) return kWhite;
                            if (x >= 4 * w && x < 8 * w) return kYellow;
                            return kBlack;
                          }))
        << "Mode " << mode;
  }
}

TEST(ScreenMode, Mode2FlashingColoursFollowThePhase) {
  // Logical 1 turned blue: flashing 9 shows it in the first phase, 14 in the second.
  PaletteTable table;
  table.SetColour(2, 1, kBlue);
  struct Case {
    uint8_t byte;
    Rgb left_first, right_first, left_second, right_second;
  };
  const std::vector<Case> cases = {
      {0xAA, kWhite, kBlack, kBlack, kBlack},            // logical 15 then 0
      {0x82, kBlue, kBlack, PhysicalColour(6), kBlack},  // logical 9 then 0
      {0xA8, PhysicalColour(6), kBlack, kBlue, kBlack},  // logical 14 then 0
      {0x15, kBlack, kWhite, kBlack, kWhite},            // logical 0 then 7: steady
      {0x55, kBlack, kWhite, kBlack, kBlack},            // logical 0 then 15
  };
  for (const Case& c : cases) {
    // Mode 2 has two pixels per byte, each 4 pixels wide, so only x < 8 and y < 2 are painted.
    std::vector<uint8_t> data(640, 0);
    data[0] = c.byte;
    for (bool second : {false, true}) {
      PixelBuffer picture = Paint(2, data, table, second);
      const Rgb left = second ? c.left_second : c.left_first;
      const Rgb right = second ? c.right_second : c.right_first;
      EXPECT_TRUE(PictureIs(picture,
                            [&](int x, int y) {
                              if (y > 1 || x >= 8) return kBlack;
                              return x < 4 ? left : right;
                            }))
          << "byte " << int{c.byte} << (second ? " second phase" : " first phase");
    }
  }
}

TEST(ScreenMode, PaletteChangesShowAndResetRestoresOnlyItsMode) {
  // A byte whose first pixel is logical colour 1 in each mode.
  struct Case {
    int mode;
    uint8_t byte;
    Rgb default_colour;
  };
  const std::vector<Case> cases = {
      {0, 0x80, kWhite}, {1, 0x08, kRed}, {2, 0x02, kRed}, {4, 0x80, kWhite}, {5, 0x08, kRed},
  };
  for (const Case& c : cases) {
    // The first logical pixel spans w picture pixels in its mode.
    const int w = FindModeGeometry(c.mode)->pixel_width;
    std::vector<uint8_t> data(640, 0);
    data[0] = c.byte;
    auto first_pixel_is = [w](Rgb colour) {
      return [w, colour](int x, int y) { return y < 2 && x < w ? colour : kBlack; };
    };

    PaletteTable table;
    // Logical 1 is set to blue in every bitmap mode, so Reset must restore only c.mode.
    for (int other : {0, 1, 2, 4, 5}) table.SetColour(other, 1, kBlue);
    EXPECT_TRUE(PictureIs(Paint(c.mode, data, table), first_pixel_is(kBlue))) << c.mode;

    table.Reset(c.mode);
    EXPECT_TRUE(PictureIs(Paint(c.mode, data, table), first_pixel_is(c.default_colour))) << c.mode;
    for (int other : {0, 1, 2, 4, 5}) {
      if (other == c.mode) continue;
      EXPECT_EQ(table.Colour(other, 1), kBlue) << c.mode << " " << other;
    }
  }
}

TEST(ScreenMode, DefaultPalettes) {
  PaletteTable table;
  auto row = [&table](int mode, int count) {
    std::vector<Rgb> colours;
    for (int i = 0; i < count; ++i) colours.push_back(table.Colour(mode, i));
    return colours;
  };
  const std::vector<Rgb> two = {kBlack, kWhite};
  const std::vector<Rgb> four = {kBlack, kRed, kYellow, kWhite};
  std::vector<Rgb> eight;
  for (int i = 0; i < 8; ++i) eight.push_back(PhysicalColour(i));
  EXPECT_EQ(row(0, 2), two);
  EXPECT_EQ(row(4, 2), two);
  EXPECT_EQ(row(1, 4), four);
  EXPECT_EQ(row(5, 4), four);
  EXPECT_EQ(row(2, 8), eight);
  // Mode 3 has no bitmap layout, but the table still answers for it.
  EXPECT_EQ(table.Colour(3, 1), kBlack);
}

TEST(ScreenMode, OnlyWholeCharacterRowsArePainted) {
  std::vector<uint8_t> data(1000, 0xFF);
  // A Mode 0 character row is 640 bytes. Of 1000 bytes, only the first 640 are painted, and the
  // remaining 360 are not.
  EXPECT_TRUE(PictureIs(Paint(0, data), [](int, int y) { return y < 16 ? kWhite : kBlack; }));
  data.resize(639);
  EXPECT_TRUE(PictureIs(Paint(0, data), [](int, int) { return kBlack; }));
  data.resize(319);
  // Mode 4 rows are 320 bytes, so 319 bytes paint nothing.
  EXPECT_TRUE(PictureIs(Paint(4, data), [](int, int) { return kBlack; }));
}

TEST(ScreenMode, BytesPastTheDriveSlotAreLeftAsBackground) {
  Disc disc;
  FormatBlank(disc);
  // The next slot's bytes, which must not show.
  PlaceBytes(disc, 1, 0, std::vector<uint8_t>(20480, 0xAA));
  // Three sectors left in drive 0's slot: one whole character row and 128 bytes of the next.
  FileSource file = PlaceBytes(disc, 0, 797, std::vector<uint8_t>(768, 0xFF));
  // The length runs far past the slot, so only the slot boundary stops the reading.
  file.length = 20480;
  PixelBuffer picture(kScreenWidth, kScreenHeight);
  ASSERT_TRUE(PaintScreenFile(disc, file, 0, CurrentPalette(PaletteTable(), 0, false), picture));
  EXPECT_TRUE(PictureIs(
      picture, [](int x, int y) { return y < 16 || (y < 32 && x < 128) ? kWhite : kBlack; }));

  // Drive 1's last sector: its 256 bytes show, and DiscBuffer's final byte, in no slot, does not.
  PlaceBytes(disc, 1, 799, std::vector<uint8_t>(256, 0xFF));
  disc.buffer[kDiscBufferSize - 1] = 0xFF;
  PixelBuffer last(kScreenWidth, kScreenHeight);
  ASSERT_TRUE(PaintScreenFile(disc, FileSource{"$.END", 0x3FFFF, 799, 0, 1}, 2,
                              CurrentPalette(PaletteTable(), 2, false), last));
  // In Mode 2, 256 bytes are 32 cells, each 8 pixels wide, which gives x < 256 on the first row.
  EXPECT_TRUE(PictureIs(last, [](int x, int y) { return y < 16 && x < 256 ? kWhite : kBlack; }));

  // A file starting past its slot paints nothing.
  for (auto [drive, sector] : {std::pair{1, 0x3FFu}, {0, 800u}}) {
    FileSource far{"$.FAR", 0x3FFFF, sector, 0, drive};
    PixelBuffer blank(kScreenWidth, kScreenHeight);
    ASSERT_TRUE(PaintScreenFile(disc, far, 2, CurrentPalette(PaletteTable(), 2, false), blank));
    EXPECT_TRUE(PictureIs(blank, [](int, int) { return kBlack; })) << drive << " " << sector;
  }
}

TEST(ScreenMode, PhysicalPaletteNumbers) {
  PaletteTable table;
  std::string error;
  // The numbers fill logical 0, 1 and so on, in order.
  ASSERT_TRUE(PaletteFromPhysical(1, {4, 6}, table, &error));
  EXPECT_EQ(table.Colour(1, 0), kBlue);
  EXPECT_EQ(table.Colour(1, 1), PhysicalColour(6));
  EXPECT_EQ(table.Colour(1, 2), kYellow);  // not given: the default stays

  struct Bad {
    int mode;
    std::vector<int> numbers;
    std::string error;
  };
  const std::vector<Bad> bad = {
      {3, {1}, "Mode 3 is not a bitmap mode"},
      {0, {1, 2, 3}, "Mode 0 has 2 logical colours to set, not 3"},
      {2, {0, 8}, "Physical colours are 0 to 7, not 8"},
      {2, {-1}, "Physical colours are 0 to 7, not -1"},
  };
  for (const Bad& b : bad) {
    PaletteTable untouched;
    EXPECT_FALSE(PaletteFromPhysical(b.mode, b.numbers, untouched, &error));
    EXPECT_EQ(error, b.error);
    // A refused call leaves the table at its defaults.
    EXPECT_EQ(untouched.Colour(b.mode, 0), PaletteTable::DefaultColour(b.mode, 0));
  }
  EXPECT_EQ(FindModeGeometry(3), nullptr);
  PixelBuffer picture;
  // Mode 7 has no geometry, so painting is refused.
  EXPECT_FALSE(PaintScreenFile(Disc{}, FileSource{}, 7, ModePalette{}, picture));
}

}  // namespace
}  // namespace sectorium::viewers
