#include "viewers/teletext.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "picture_test_support.h"

namespace sectorium::viewers {
namespace {

using testing::SamePicture;

const Rgb kBlack = PhysicalColour(0);
const Rgb kRed = PhysicalColour(1);
const Rgb kGreen = PhysicalColour(2);
const Rgb kYellow = PhysicalColour(3);
const Rgb kBlue = PhysicalColour(4);
const Rgb kWhite = PhysicalColour(7);

TeletextGlyphs ShippedGlyphs() {
  TeletextGlyphs glyphs;
  std::string error;
  EXPECT_TRUE(LoadTeletextGlyphs(TELETEXT_FONT, &glyphs, &error)) << error;
  return glyphs;
}

// 12-bit rows of one cell, bit 11 leftmost.
using CellRows = std::vector<uint16_t>;

CellRows Letter(const TeletextGlyphs& glyphs, char c) {
  CellRows rows;
  for (int k = 0; k < 20; ++k) rows.push_back(glyphs.Row(c - 32, k, 0));
  return rows;
}
CellRows Blank() { return CellRows(20, 0); }
CellRows Solid() { return CellRows(20, 0xFFF); }
// A solid block as separated graphics draw it: two dark columns left of each half, two dark
// rows at the foot of each third.
CellRows SeparatedSolid() {
  CellRows rows(20, 0x3CF);
  for (int k : {4, 5, 12, 13, 18, 19}) rows[k] = 0;
  return rows;
}
// The upper (half 0) or lower (half 1) half of a cell, each row drawn twice.
CellRows Doubled(const CellRows& rows, int half) {
  CellRows out;
  for (int k = 0; k < 20; ++k) out.push_back(rows[half * 10 + k / 2]);
  return out;
}

void PaintCell(PixelBuffer& p, int col, int row, const CellRows& rows, Rgb ink, Rgb paper) {
  for (int k = 0; k < 20; ++k) {
    for (int i = 0; i < 12; ++i) {
      p.Set(col * 12 + i, row * 20 + k, (rows[k] >> (11 - i)) & 1 ? ink : paper);
    }
  }
}

// A disc whose drive 0 holds a page file at sector 2; the page's rows are laid out from the
// page start that its length calls for, each padded with spaces to 40 cells. Other bytes are
// 0, a control code that does nothing, so a blank cell while hold is off.
class Teletext : public ::testing::Test {
 protected:
  void SetPage(const std::vector<std::vector<uint8_t>>& rows, uint32_t length = 1024) {
    file_ = FileSource{"$.PAGE", length, 2, 0, 0};
    const size_t start = LayOutTeletext(length).page_start;
    for (size_t r = 0; r < rows.size(); ++r) {
      for (size_t c = 0; c < 40; ++c) {
        disc_.buffer[2 * kSectorSize + start + r * 40 + c] = c < rows[r].size() ? rows[r][c] : ' ';
      }
    }
  }
  PixelBuffer Render(bool flash_shown = false) {
    PixelBuffer picture;
    RenderTeletext(disc_, file_, glyphs_, flash_shown, &picture);
    return picture;
  }
  // A black page of the same size, for a test to paint what it expects.
  PixelBuffer BlackPage() { return PixelBuffer(480, LayOutTeletext(file_.length).rows * 20); }

  Disc disc_;
  FileSource file_;
  TeletextGlyphs glyphs_ = ShippedGlyphs();
};

TEST(TeletextGlyphsTest, BuiltFromTheFontWithMosaicsForGraphics) {
  // A font whose every row word says where it came from.
  std::vector<uint8_t> font(kTeletextFontSize);
  for (int g = 0; g < 96; ++g) {
    for (int r = 0; r < 18; ++r) {
      const uint16_t word = static_cast<uint16_t>(0x200 | (g << 2) | (r & 3));
      font[(g * 18 + r) * 2] = word & 0xFF;
      font[(g * 18 + r) * 2 + 1] = word >> 8;
    }
  }
  TeletextGlyphs glyphs;
  ASSERT_TRUE(BuildTeletextGlyphs(font, &glyphs));
  for (int g : {0, 33, 95}) {  // space, A, the solid block
    for (int style : {0, 1, 2}) {
      if (g != 33 && style != 0) continue;  // mosaics, below
      EXPECT_EQ(glyphs.Row(g, 0, style), 0);
      EXPECT_EQ(glyphs.Row(g, 1, style), 0);
      for (int k = 2; k < 20; ++k) {
        EXPECT_EQ(glyphs.Row(g, k, style), ((0x200 | (g << 2) | ((k - 2) & 3)) << 2) & 0xFFF)
            << "glyph " << g << " style " << style << " row " << k;
      }
    }
  }

  struct Case {
    int code;
    int style;
    CellRows rows;
  };
  auto rows = [](std::initializer_list<std::pair<int, uint16_t>> runs) {
    CellRows out;  // runs of (count, pattern) from the top
    for (auto [count, pattern] : runs) out.insert(out.end(), count, pattern);
    return out;
  };
  const Case cases[] = {
      {0x21, 1, rows({{6, 0xFC0}, {14, 0}})},          // top left
      {0x21, 2, rows({{4, 0x3C0}, {16, 0}})},          //
      {0x28, 1, rows({{6, 0}, {8, 0x03F}, {6, 0}})},   // middle right
      {0x28, 2, rows({{6, 0}, {6, 0x00F}, {8, 0}})},   //
      {0x30, 1, rows({{14, 0}, {6, 0xFC0}})},          // bottom left
      {0x60, 1, rows({{14, 0}, {6, 0x03F}})},          // bottom right: bit 6
      {0x60, 2, rows({{14, 0}, {4, 0x00F}, {2, 0}})},  //
      {0x7F, 1, Solid()},                              //
      {0x7F, 2, SeparatedSolid()},                     //
      {0x20, 1, Blank()},                              //
  };
  for (const Case& c : cases) {
    CellRows got;
    for (int k = 0; k < 20; ++k) got.push_back(glyphs.Row(c.code - 32, k, c.style));
    EXPECT_EQ(got, c.rows) << "code " << c.code << " style " << c.style;
  }

  font.pop_back();
  EXPECT_FALSE(BuildTeletextGlyphs(font, &glyphs));
}

TEST(TeletextGlyphsTest, AMissingOrShortFontFileIsRefused) {
  TeletextGlyphs glyphs;
  std::string error;
  EXPECT_FALSE(LoadTeletextGlyphs("/nonexistent/teletext.fnt", &glyphs, &error));
  EXPECT_FALSE(error.empty());
  error.clear();
  EXPECT_FALSE(LoadTeletextGlyphs(TELETEXT_FONT "/..", &glyphs, &error));  // not a file
  EXPECT_FALSE(error.empty());
}

TEST(TeletextLayoutTest, PageStartAndRowsFollowTheLength) {
  struct Case {
    uint32_t length;
    size_t start;
    int rows;
  };
  const Case cases[] = {
      {960, 0, 24},   {1000, 0, 25},  {1024, 104, 23}, {5000, 104, 23}, {999, 104, 22},
      {1001, 104, 22}, {1040, 104, 23}, {961, 104, 21},  {144, 104, 1},   {143, 104, 0},
      {103, 104, 0},  {0, 104, 0},
  };
  for (const Case& c : cases) {
    const TeletextLayout layout = LayOutTeletext(c.length);
    EXPECT_EQ(layout.page_start, c.start) << c.length;
    EXPECT_EQ(layout.rows, c.rows) << c.length;
  }
}

TEST_F(Teletext, ScreenSizedFilesStartAtTheirFirstByteOthersAt104) {
  // 0x84 0x9D paints a row blue: at offset 0 for a 960-byte page and a 1,000-byte screen saved
  // from &7C00, at 104 for the others. The last row of the screen is painted too.
  disc_.buffer[2 * kSectorSize] = 0x84;
  disc_.buffer[2 * kSectorSize + 1] = 0x9D;
  disc_.buffer[2 * kSectorSize + 104] = 0x81;
  disc_.buffer[2 * kSectorSize + 105] = 0x9D;
  disc_.buffer[2 * kSectorSize + 960] = 0x82;
  disc_.buffer[2 * kSectorSize + 961] = 0x9D;
  struct Case {
    uint32_t length;
    bool from_zero;
    int height;
  };
  for (const Case& c : {Case{960, true, 480}, Case{1000, true, 500}, Case{1024, false, 460},
                        Case{999, false, 440}}) {
    file_ = FileSource{"$.PAGE", c.length, 2, 0, 0};
    PixelBuffer expected = BlackPage();
    const Rgb first_row = c.from_zero ? kBlue : kRed;
    for (int col = 1; col < 40; ++col) PaintCell(expected, col, 0, Blank(), kBlack, first_row);
    if (c.from_zero) {  // row 2 holds the bytes from 80, among them 104 and 105
      for (int col = 25; col < 40; ++col) PaintCell(expected, col, 2, Blank(), kBlack, kRed);
    }
    if (c.length == 1000) {  // the 25th row, from byte 960
      for (int col = 1; col < 40; ++col) PaintCell(expected, col, 24, Blank(), kBlack, kGreen);
    } else if (!c.from_zero) {  // byte 961 is column 17 of row 21 of a page from byte 104
      for (int col = 17; col < 40; ++col) PaintCell(expected, col, 21, Blank(), kBlack, kGreen);
    }
    const PixelBuffer got = Render();
    EXPECT_EQ(got.height, c.height) << c.length;
    EXPECT_TRUE(SamePicture(got, expected)) << c.length;
  }
}

TEST_F(Teletext, AFileWithoutAWholeRowPaintsAnEmptyPage) {
  for (uint32_t length : {0u, 50u, 143u}) {
    file_ = FileSource{"$.PAGE", length, 2, 0, 0};
    PixelBuffer picture(7, 7, kRed);  // whatever was there before goes
    RenderTeletext(disc_, file_, glyphs_, false, &picture);
    EXPECT_EQ(picture.width, 480);
    EXPECT_EQ(picture.height, 0);
    EXPECT_TRUE(picture.rgb.empty());
  }
}

TEST_F(Teletext, ColourCodeThenHelloShowsABlackCellAndRedLetters) {
  SetPage({{0x81, 'H', 'E', 'L', 'L', 'O'}});
  PixelBuffer expected = BlackPage();
  for (int i = 0; i < 5; ++i)
    PaintCell(expected, 1 + i, 0, Letter(glyphs_, "HELLO"[i]), kRed, kBlack);
  EXPECT_TRUE(SamePicture(Render(), expected));
}

TEST_F(Teletext, GraphicsBlocksContiguousAndSeparated) {
  SetPage({{0x97, 0x7F, 0x9A, 0x7F, 0x99, 0xFF},
           {0x97, 'A', 0x9A, 'B'}});  // capitals stay letters in graphics mode
  PixelBuffer expected = BlackPage();
  PaintCell(expected, 1, 0, Solid(), kWhite, kBlack);
  PaintCell(expected, 3, 0, SeparatedSolid(), kWhite, kBlack);
  PaintCell(expected, 5, 0, Solid(), kWhite, kBlack);
  PaintCell(expected, 1, 1, Letter(glyphs_, 'A'), kWhite, kBlack);
  PaintCell(expected, 3, 1, Letter(glyphs_, 'B'), kWhite, kBlack);
  EXPECT_TRUE(SamePicture(Render(), expected));
}

TEST_F(Teletext, NewBackgroundTakesTheForegroundFromItsOwnCell) {
  SetPage({{0x84, 0x9D, 'A', 'B', 0x83, 'C', 0x9C, 'D'}});
  PixelBuffer expected = BlackPage();
  for (int c = 1; c < 6; ++c) PaintCell(expected, c, 0, Blank(), kBlack, kBlue);
  PaintCell(expected, 5, 0, Letter(glyphs_, 'C'), kYellow, kBlue);
  PaintCell(expected, 7, 0, Letter(glyphs_, 'D'), kYellow, kBlack);
  EXPECT_TRUE(SamePicture(Render(), expected));
}

TEST_F(Teletext, DoubleHeightSpansTwoRowsAndBlanksTheLowerRowsOtherCells) {
  SetPage({{0x8D, 'A', 0x8C, 'B'}, {'C', 0x8D, 'A'}, {'D'}, {0x8D, 'E'}});
  PixelBuffer expected = BlackPage();
  PaintCell(expected, 1, 0, Doubled(Letter(glyphs_, 'A'), 0), kWhite, kBlack);
  PaintCell(expected, 3, 0, Letter(glyphs_, 'B'), kWhite, kBlack);
  PaintCell(expected, 2, 1, Doubled(Letter(glyphs_, 'A'), 1), kWhite, kBlack);  // C is hidden
  PaintCell(expected, 0, 2, Letter(glyphs_, 'D'), kWhite, kBlack);
  PaintCell(expected, 1, 3, Doubled(Letter(glyphs_, 'E'), 0), kWhite, kBlack);
  EXPECT_TRUE(SamePicture(Render(), expected));
}

TEST_F(Teletext, FlashingCellsShowOnlyInTheShownPhase) {
  SetPage({{0x88, 'A', 0x89, 'B'}});
  for (bool shown : {false, true}) {
    PixelBuffer expected = BlackPage();
    if (shown) PaintCell(expected, 1, 0, Letter(glyphs_, 'A'), kWhite, kBlack);
    PaintCell(expected, 3, 0, Letter(glyphs_, 'B'), kWhite, kBlack);
    EXPECT_TRUE(SamePicture(Render(shown), expected)) << "shown " << shown;
  }
}

TEST_F(Teletext, HoldGraphicsRepeatsTheLastMosaicInControlCells) {
  struct Shown {
    int cell;
    CellRows rows;
    Rgb ink;
  };
  struct Case {
    std::vector<uint8_t> row;
    std::vector<Shown> shown;  // every other cell blank
  };
  const CellRows solid = Solid();
  const Case cases[] = {
      {{0x97, 0x7F, 0x91}, {{1, solid, kWhite}}},  // no hold: a space
      // Held, in the colour in effect before the code.
      {{0x97, 0x7F, 0x9E, 0x91}, {{1, solid, kWhite}, {2, solid, kWhite}, {3, solid, kWhite}}},
      {{0x97, 0x7F, 0x9E, 0x9F, 0x91}, {{1, solid, kWhite}, {2, solid, kWhite}}},  // hold off
      {{0x97, 0x7F, 0x9E, 0x98}, {{1, solid, kWhite}, {2, solid, kWhite}}},        // concealed
      {{0x9E, 0x97, 'A', 0x91}, {{2, Letter(glyphs_, 'A'), kWhite}}},   // capitals not held
      {{0x9E, 0x84, 0x7F, 0x91}, {{2, Letter(glyphs_, 0x7F), kBlue}}},  // text: nothing held
  };
  for (const Case& c : cases) {
    SetPage({c.row});
    PixelBuffer expected = BlackPage();
    for (const Shown& s : c.shown) PaintCell(expected, s.cell, 0, s.rows, s.ink, kBlack);
    EXPECT_TRUE(SamePicture(Render(), expected)) << ::testing::PrintToString(c.row);
  }
}

TEST_F(Teletext, BytesBeyondTheDriveSlotAreNeverRead) {
  // Everything white-on-white if read: 0x9D gives a white background.
  for (size_t i = kDriveSize - kSectorSize; i < kDiscBufferSize; ++i) disc_.buffer[i] = 0x9D;
  file_ = FileSource{"$.PAGE", 1024, kSectorsPerDrive - 1, 0, 0};
  PixelBuffer expected = BlackPage();
  for (int cell = 0; cell < (kSectorSize - 104); ++cell) {  // 152 cells inside the slot
    PaintCell(expected, cell % 40, cell / 40, Blank(), kBlack, kWhite);
  }
  EXPECT_TRUE(SamePicture(Render(), expected));

  for (auto [drive, sector] : {std::pair{0, 1023u}, std::pair{1, 1023u}, std::pair{1, 800u}}) {
    file_ = FileSource{"$.PAGE", 1024, sector, 0, drive};
    EXPECT_TRUE(SamePicture(Render(), BlackPage())) << drive << " " << sector;
  }
}

}  // namespace
}  // namespace sectorium::viewers
