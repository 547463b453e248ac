#include "viewers/teletext.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <vector>

namespace sectorium::viewers {

namespace {

constexpr uint16_t kLeftHalf = 0xFC0;
constexpr uint16_t kRightHalf = 0x03F;
constexpr uint16_t kSeparatedMask = 0x3CF;

// Pixel rows of the three sextant blocks: top, middle, bottom.
constexpr int kBlockFirst[3] = {0, 6, 14};
constexpr int kBlockEnd[3] = {6, 14, 20};

// Sextant bits of a mosaic code: left and right of each block, top to bottom.
constexpr int kSextantBit[3][2] = {{0, 1}, {2, 3}, {4, 6}};

// The RGB bytes of four pixels for each 4-bit pattern (bit 3 leftmost), for each ink and paper
// colour: a cell's row is painted as three copies from here. Pages are painted again at every
// flash phase change, and pixel by pixel this was the bulk of the work.
struct FourPixels {
  using Table = std::array<uint8_t, 16 * 12>;
  std::array<std::array<Table, 8>, 8> bytes{};  // by ink, then paper

  constexpr FourPixels() {
    for (int ink = 0; ink < 8; ++ink) {
      for (int paper = 0; paper < 8; ++paper) {
        for (int pattern = 0; pattern < 16; ++pattern) {
          for (int pixel = 0; pixel < 4; ++pixel) {
            const int colour = (pattern >> (3 - pixel)) & 1 ? ink : paper;
            for (int channel = 0; channel < 3; ++channel) {
              bytes[ink][paper][pattern * 12 + pixel * 3 + channel] =
                  (colour >> channel) & 1 ? 255 : 0;  // bit 0 red, bit 1 green, bit 2 blue
            }
          }
        }
      }
    }
  }
};
constexpr FourPixels kFourPixels;

struct Cell {
  const TeletextGlyphs::Column* column = nullptr;  // the glyph's rows in the cell's style
  bool double_height = false;
  const uint8_t* pixels = nullptr;  // the cell's ink and paper in kFourPixels
};

}  // namespace

bool BuildTeletextGlyphs(std::span<const uint8_t> font, TeletextGlyphs* glyphs) {
  if (font.size() < kTeletextFontSize) return false;
  auto& letters = glyphs->columns[0];
  auto& contiguous = glyphs->columns[1];
  auto& separated = glyphs->columns[2];
  for (int g = 0; g < 96; ++g) {
    for (int k = 0; k < kTeletextCellHeight; ++k) {
      uint16_t pattern = 0;
      if (k >= 2) {
        const size_t at = (static_cast<size_t>(g) * 18 + (k - 2)) * 2;
        const uint16_t word = static_cast<uint16_t>(font[at] | (font[at + 1] << 8));
        pattern = static_cast<uint16_t>((word << 2) & 0xFFC);
      }
      letters[g][k] = contiguous[g][k] = separated[g][k] = pattern;
    }
    if (g & 0x20) continue;  // capitals and the like keep their letters in graphics mode
    for (int block = 0; block < 3; ++block) {
      uint16_t solid = 0;
      if (g & (1 << kSextantBit[block][0])) solid |= kLeftHalf;
      if (g & (1 << kSextantBit[block][1])) solid |= kRightHalf;
      for (int k = kBlockFirst[block]; k < kBlockEnd[block]; ++k) {
        contiguous[g][k] = solid;
        separated[g][k] = k < kBlockEnd[block] - 2 ? (solid & kSeparatedMask) : 0;
      }
    }
  }
  return true;
}

bool LoadTeletextGlyphs(const std::string& path, TeletextGlyphs* glyphs, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = "cannot open " + path;
    return false;
  }
  std::vector<uint8_t> bytes(kTeletextFontSize);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  if (!BuildTeletextGlyphs(bytes, glyphs)) {
    if (error) {
      *error = path + " holds " + std::to_string(bytes.size()) + " bytes, fewer than " +
               std::to_string(kTeletextFontSize);
    }
    return false;
  }
  return true;
}

TeletextLayout LayOutTeletext(uint32_t length) {
  const size_t used = std::min<size_t>(length, kTeletextMaxLength);
  TeletextLayout layout;
  // A page saved from the screen (&7C00, 25 rows of 40) or as 24 rows holds nothing before its
  // first row; any other length carries 104 bytes ahead of the page.
  layout.page_start = used == 960 || used == 1000 ? 0 : 104;
  layout.rows = used > layout.page_start ? static_cast<int>((used - layout.page_start) / 40) : 0;
  return layout;
}

void RenderTeletext(const Disc& disc, const FileSource& file, const TeletextGlyphs& glyphs,
                    bool flash_shown, PixelBuffer* picture) {
  const TeletextLayout layout = LayOutTeletext(file.length);
  picture->Reset(kTeletextWidth, layout.rows * kTeletextCellHeight);

  const int drive = std::clamp(file.drive, 0, kDriveCount - 1);
  const auto slot = disc.Drive(drive);
  const size_t file_start = static_cast<size_t>(file.start_sector) * kSectorSize;

  bool lower_half = false;
  bool pair_start = false;
  std::array<Cell, kTeletextColumns> cells;

  for (int r = 0; r < layout.rows; ++r) {
    int fg = 7;  // physical colour numbers
    int bg = 0;
    bool graphics = false, separated = false, flashing = false, double_height = false;
    bool hold = false;
    int held = 32;

    int painted = 0;  // cells whose byte lies inside the slot
    for (int c = 0; c < kTeletextColumns; ++c) {
      const size_t at = file_start + layout.page_start + static_cast<size_t>(r) * 40 + c;
      if (at >= slot.size()) break;
      ++painted;
      const int cell_fg = fg;
      int ink = fg;
      int b = slot[at];
      if (b < 32) b += 128;
      if ((b & 0x20) && graphics) held = b;
      if (b >= 128 && b <= 159) {
        if (b >= 129 && b <= 135) {
          graphics = false;
          fg = b - 128;
        } else if (b >= 145 && b <= 151) {
          graphics = true;
          fg = b - 144;
        } else {
          switch (b) {
            case 136:
              flashing = true;
              break;
            case 137:
              flashing = false;
              break;
            case 140:
              double_height = false;
              break;
            case 141:
              double_height = true;
              if (!lower_half) pair_start = true;
              break;
            case 152:
              ink = bg;
              break;  // conceal: only this cell
            case 153:
              separated = false;
              break;
            case 154:
              separated = true;
              break;
            case 156:
              bg = 0;
              break;
            case 157:
              bg = cell_fg;
              break;
            case 158:
              hold = true;
              break;
            case 159:
              hold = false;
              break;
            default:
              break;
          }
        }
        b = hold && graphics ? held : 32;
      }
      if (lower_half && !double_height) b = 32;
      if (flashing && !flash_shown) ink = bg;
      Cell& cell = cells[c];
      const int glyph = std::max((b & 127) - 32, 0);
      const int style = graphics ? (separated ? 2 : 1) : 0;
      cell.column = &glyphs.columns[style][glyph];
      cell.double_height = double_height;
      cell.pixels = kFourPixels.bytes[ink][bg].data();
    }

    // Each pixel row cell by cell. A row whose cells show the same glyph rows as the row above
    // (blank rows, mosaic blocks, double height) is a copy of it.
    const int top = r * kTeletextCellHeight;
    std::array<uint16_t, kTeletextColumns> patterns{};
    std::array<uint16_t, kTeletextColumns> above{};
    const std::span<const Cell> row_cells(cells.data(), static_cast<size_t>(painted));
    for (int k = 0; k < kTeletextCellHeight; ++k) {
      const int y = top + k;
      // Walked by pointer: this runs for every pixel row of every cell.
      uint16_t* pattern = patterns.data();
      for (const Cell& cell : row_cells) {
        const int glyph_row = cell.double_height ? (lower_half ? 10 : 0) + k / 2 : k;
        *pattern++ = (*cell.column)[glyph_row];
      }
      if (k > 0 && patterns == above) {
        picture->CopyRow(y - 1, y);
        continue;
      }
      above = patterns;
      uint8_t* out = picture->rgb.data() + static_cast<size_t>(y) * kTeletextWidth * 3;
      pattern = patterns.data();
      for (const Cell& cell : row_cells) {
        const uint16_t bits = *pattern++;
        std::memcpy(out, cell.pixels + (bits >> 8) * 12, 12);
        std::memcpy(out + 12, cell.pixels + ((bits >> 4) & 15) * 12, 12);
        std::memcpy(out + 24, cell.pixels + (bits & 15) * 12, 12);
        out += kTeletextCellWidth * 3;
      }
    }

    lower_half = pair_start;
    pair_start = false;
  }
}

}  // namespace sectorium::viewers
