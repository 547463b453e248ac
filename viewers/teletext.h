// A file shown as a BBC Micro Mode 7 teletext page: 40 character cells of 12 x 20 pixels per
// row, with the control codes for colours, mosaic graphics, hold, double height, background,
// conceal and flashing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "core/disc.h"
#include "viewers/file_bytes.h"
#include "viewers/pixel_buffer.h"

namespace sectorium::viewers {

inline constexpr char kTeletextFontFile[] = "teletext.fnt";
// 96 characters (codes 32 to 127), 18 rows each, one 16-bit little-endian word per row.
inline constexpr size_t kTeletextFontSize = 96 * 18 * 2;  // 3,456
inline constexpr int kTeletextColumns = 40;
inline constexpr int kTeletextCellWidth = 12;
inline constexpr int kTeletextCellHeight = 20;
inline constexpr int kTeletextWidth = kTeletextColumns * kTeletextCellWidth;  // 480

// The largest part of a file that makes up a page.
inline constexpr size_t kTeletextMaxLength = 1024;

// For each code 32 to 127 (index code - 32), each pixel row of a cell and each style
// (0 alphanumeric, 1 contiguous graphics, 2 separated graphics): a 12-bit row pattern whose
// bit 11 is the cell's leftmost pixel.
struct TeletextGlyphs {
  using Column = std::array<uint16_t, kTeletextCellHeight>;  // a cell's rows, top to bottom
  // By style, then glyph: a cell's rows lie together, as the renderer reads them.
  std::array<std::array<Column, 96>, 3> columns{};

  uint16_t Row(int glyph, int pixel_row, int style) const {
    return columns[style][glyph][pixel_row];
  }
};

// Builds the glyphs from the font file's bytes; false when there are fewer than 3,456.
bool BuildTeletextGlyphs(std::span<const uint8_t> font, TeletextGlyphs* glyphs);
// Reads the font file and builds the glyphs; false, with the reason in *error, when the file
// cannot be read or is too short.
bool LoadTeletextGlyphs(const std::string& path, TeletextGlyphs* glyphs, std::string* error);

// Where the page starts in a file of `length` bytes (cut to 1,024) and how many whole rows of
// 40 it holds.
struct TeletextLayout {
  size_t page_start = 0;
  int rows = 0;
};
TeletextLayout LayOutTeletext(uint32_t length);

// The picture's height for a file: 20 pixels a row.
inline int TeletextHeight(uint32_t length) {
  return LayOutTeletext(length).rows * kTeletextCellHeight;
}

// Paints the page of `file` into `picture`, which becomes 480 x (rows x 20) pixels.
// `flash_shown` is the flash phase: flashing cells show their foreground only when it is set.
// Bytes are read in place from the file's drive slot; cells whose bytes would lie beyond the
// slot stay black.
void RenderTeletext(const Disc& disc, const FileSource& file, const TeletextGlyphs& glyphs,
                    bool flash_shown, PixelBuffer* picture);

}  // namespace sectorium::viewers
