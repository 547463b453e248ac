#include "viewers/teletext.h"

#include <algorithm>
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

struct Cell {
  int glyph = 0;
  int style = 0;
  bool double_height = false;
  Rgb ink;
  Rgb paper;
};

}  // namespace

bool BuildTeletextGlyphs(std::span<const uint8_t> font, TeletextGlyphs* glyphs) {
  if (font.size() < kTeletextFontSize) return false;
  for (int g = 0; g < 96; ++g) {
    auto& cell = glyphs->rows[g];
    for (int k = 0; k < kTeletextCellHeight; ++k) {
      uint16_t pattern = 0;
      if (k >= 2) {
        const size_t at = (static_cast<size_t>(g) * 18 + (k - 2)) * 2;
        const uint16_t word = static_cast<uint16_t>(font[at] | (font[at + 1] << 8));
        pattern = static_cast<uint16_t>((word << 2) & 0xFFC);
      }
      cell[k] = {pattern, pattern, pattern};
    }
    if (g & 0x20) continue;  // capitals and the like keep their letters in graphics mode
    for (int k = 0; k < kTeletextCellHeight; ++k) {
      cell[k][1] = cell[k][2] = 0;
    }
    for (int block = 0; block < 3; ++block) {
      uint16_t solid = 0;
      if (g & (1 << kSextantBit[block][0])) solid |= kLeftHalf;
      if (g & (1 << kSextantBit[block][1])) solid |= kRightHalf;
      for (int k = kBlockFirst[block]; k < kBlockEnd[block]; ++k) {
        cell[k][1] = solid;
        cell[k][2] = k < kBlockEnd[block] - 2 ? (solid & kSeparatedMask) : 0;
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
  layout.page_start = used == 960 ? 0 : 104;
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
    Rgb fg = PhysicalColour(7);
    Rgb bg = PhysicalColour(0);
    bool graphics = false, separated = false, flashing = false, double_height = false;
    bool hold = false;
    int held = 32;

    int painted = 0;  // cells whose byte lies inside the slot
    for (int c = 0; c < kTeletextColumns; ++c) {
      const size_t at = file_start + layout.page_start + static_cast<size_t>(r) * 40 + c;
      if (at >= slot.size()) break;
      ++painted;
      const Rgb cell_fg = fg;
      Rgb ink = fg;
      int b = slot[at];
      if (b < 32) b += 128;
      if ((b & 0x20) && graphics) held = b;
      if (b >= 128 && b <= 159) {
        if (b >= 129 && b <= 135) {
          graphics = false;
          fg = PhysicalColour(b - 128);
        } else if (b >= 145 && b <= 151) {
          graphics = true;
          fg = PhysicalColour(b - 144);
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
              bg = PhysicalColour(0);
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
      cell.glyph = (b & 127) - 32;
      if (cell.glyph < 0) cell.glyph = 0;
      cell.style = graphics ? (separated ? 2 : 1) : 0;
      cell.double_height = double_height;
      cell.ink = ink;
      cell.paper = bg;
    }

    // Each pixel row as runs of one colour, merged across cell boundaries.
    const int top = r * kTeletextCellHeight;
    for (int k = 0; k < kTeletextCellHeight; ++k) {
      const int y = top + k;
      int run_start = 0;
      Rgb run_colour = painted > 0 ? cells[0].paper : Rgb{};
      int x = 0;
      auto extend = [&](Rgb colour, int width) {
        if (!(colour == run_colour)) {
          picture->HLine(run_start, x, y, run_colour);
          run_start = x;
          run_colour = colour;
        }
        x += width;
      };
      for (int c = 0; c < painted; ++c) {
        const Cell& cell = cells[c];
        int glyph_row = k;
        if (cell.double_height) glyph_row = (lower_half ? 10 : 0) + k / 2;
        const uint16_t pattern = glyphs.Row(cell.glyph, glyph_row, cell.style);
        if (pattern == 0) {
          extend(cell.paper, kTeletextCellWidth);
          continue;
        }
        for (int bit = kTeletextCellWidth - 1; bit >= 0; --bit) {
          extend((pattern >> bit) & 1 ? cell.ink : cell.paper, 1);
        }
      }
      picture->HLine(run_start, x, y, run_colour);
    }

    lower_half = pair_start;
    pair_start = false;
  }
}

}  // namespace sectorium::viewers
