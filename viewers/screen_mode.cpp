/*
 * Paints BBC bitmap screen memory into a 640 × 512 picture. FindModeGeometry picks a mode's row
 * and CurrentPalette takes its colours from a PaletteTable. PaintScreen decodes bytes through a
 * ByteTable into eight pixel lines per character row, and PaintLine draws each line as runs on two
 * picture rows. SlotBytes limits a file to its drive's slot, and PaintScreenFile joins them.
 */
#include "viewers/screen_mode.h"

#include <algorithm>

namespace sectorium::viewers {

namespace {

// Fields in order: mode, max_bytes, bytes_per_row, pixels_per_byte, bits_per_pixel, pixel_width,
// logical_colours, palette_buttons. Each row gives bytes_per_row / 8 × pixels_per_byte ×
// pixel_width = 640 (Mode 1: 80 × 4 × 2). max_bytes / bytes_per_row gives 32 character rows, 256
// BBC lines and 512 picture rows.
constexpr std::array<ModeGeometry, 5> kGeometries = {{
    {0, 20480, 640, 8, 1, 1, 2, 2},
    {1, 20480, 640, 4, 2, 2, 4, 4},
    {2, 20480, 640, 2, 4, 4, 16, 8},
    {4, 10240, 320, 8, 1, 2, 2, 2},
    {5, 10240, 320, 4, 2, 4, 4, 4},
}};

constexpr int kCellLines = 8;
constexpr int kMaxPixelsPerRow = kScreenWidth;  // Mode 0's 640 BBC pixels
// A BBC pixel whose byte lies outside the drive's slot: nothing is painted there.
constexpr int8_t kAbsent = -1;

// The logical colour of pixel k (counted from the left) of a screen byte.
int PixelColour(uint8_t byte, int k, int bits_per_pixel) {
  auto bit = [byte](int n) { return (byte >> n) & 1; };
  switch (bits_per_pixel) {
    case 1:
      return bit(7 - k);
    case 2:
      // Example: for byte 0x88, pixel 0 reads bits 7 and 3, both set, so its colour is 3; pixel 1
      // reads bits 6 and 2 and gives 0.
      return 2 * bit(7 - k) + bit(3 - k);
    default:
      return 8 * bit(7 - k) + 4 * bit(5 - k) + 2 * bit(3 - k) + bit(1 - k);
  }
}

// Each byte's pixels, decoded once per painting rather than bit by bit for every byte.
struct ByteTable {
  std::array<std::array<int8_t, 8>, 256> pixels{};
  explicit ByteTable(const ModeGeometry& g) {
    for (int b = 0; b < 256; ++b) {
      for (int k = 0; k < g.pixels_per_byte; ++k) {
        pixels[b][k] =
            static_cast<int8_t>(PixelColour(static_cast<uint8_t>(b), k, g.bits_per_pixel));
      }
    }
  }
};

// Line r of character row q, as runs of equal colour on both of its picture rows.
void PaintLine(const int8_t* line, int count, int q, int r, int width, const ModePalette& palette,
               PixelBuffer& picture) {
  // A character row is 8 BBC lines of 2 picture rows each, so q = 1, r = 3 paints picture rows 22
  // and 23.
  const int y = 16 * q + 2 * r;
  int s = 0;
  while (s < count) {
    int x = s + 1;
    while (x < count && line[x] == line[s]) ++x;
    // Absent runs are skipped, leaving those pixels as the picture already held them.
    if (line[s] != kAbsent) {
      // The last run reaches the right edge; every geometry gives count × width = 640 anyway.
      const int right = x == count ? kScreenWidth : x * width;
      const Rgb colour = palette[static_cast<size_t>(line[s])];
      picture.HLine(s * width, right, y, colour);
      picture.HLine(s * width, right, y + 1, colour);
    }
    s = x;
  }
}

}  // namespace

const ModeGeometry* FindModeGeometry(int mode) {
  for (const ModeGeometry& g : kGeometries) {
    if (g.mode == mode) return &g;
  }
  return nullptr;
}

PaletteTable::PaletteTable() {
  for (int mode = 0; mode < kModes; ++mode) Reset(mode);
}

Rgb PaletteTable::DefaultColour(int mode, int logical) {
  switch (mode) {
    case 0:
    case 4:
      return logical == 1 ? PhysicalColour(7) : Rgb{};
    case 1:
    case 5: {
      constexpr int kFour[4] = {0, 1, 3, 7};  // black, red, yellow, white
      return logical >= 0 && logical < 4 ? PhysicalColour(kFour[logical]) : Rgb{};
    }
    case 2:
      // Logical 0-7 are physical 0-7; 8-15 stay Rgb{} here because CurrentPalette derives them.
      return logical >= 0 && logical < 8 ? PhysicalColour(logical) : Rgb{};
    default:
      return {};
  }
}

Rgb PaletteTable::Colour(int mode, int logical) const {
  if (mode < 0 || mode >= kModes || logical < 0 || logical >= kLogicalColours) return {};
  return rows_[mode][logical];
}

void PaletteTable::SetColour(int mode, int logical, Rgb colour) {
  if (mode < 0 || mode >= kModes || logical < 0 || logical >= kLogicalColours) return;
  rows_[mode][logical] = colour;
}

void PaletteTable::Reset(int mode) {
  if (mode < 0 || mode >= kModes) return;
  for (int logical = 0; logical < kLogicalColours; ++logical) {
    rows_[mode][logical] = DefaultColour(mode, logical);
  }
}

ModePalette CurrentPalette(const PaletteTable& table, int mode, bool second_flash_phase) {
  ModePalette palette{};
  const ModeGeometry* g = FindModeGeometry(mode);
  if (g == nullptr) return palette;
  for (int i = 0; i < g->palette_buttons; ++i) palette[i] = table.Colour(mode, i);
  if (mode == 2) {
    // Example: in the second phase, logical 9 (k = 1) shows logical 6.
    for (int k = 0; k < 8; ++k) palette[8 + k] = palette[second_flash_phase ? 7 - k : k];
  }
  return palette;
}

void PaintScreen(std::span<const uint8_t> present, size_t length, const ModeGeometry& geometry,
                 const ModePalette& palette, PixelBuffer& picture) {
  if (picture.width != kScreenWidth || picture.height != kScreenHeight) {
    picture.Reset(kScreenWidth, kScreenHeight);
  }
  const ByteTable table(geometry);
  const size_t row_bytes = static_cast<size_t>(geometry.bytes_per_row);
  // Only whole character rows are painted. Mode 4 with a length of 1000 gives 3 rows, and its last
  // 40 bytes are not painted.
  const size_t rows = std::min(length, static_cast<size_t>(geometry.max_bytes)) / row_bytes;
  const int count = geometry.bytes_per_row / kCellLines * geometry.pixels_per_byte;
  std::array<std::array<int8_t, kMaxPixelsPerRow>, kCellLines> lines;
  for (size_t q = 0; q < rows; ++q) {
    for (size_t j = 0; j < row_bytes; ++j) {
      const size_t i = q * row_bytes + j;
      const int cell = static_cast<int>(j / kCellLines);
      int8_t* out = lines[j % kCellLines].data() + cell * geometry.pixels_per_byte;
      if (i < present.size()) {
        std::copy_n(table.pixels[present[i]].data(), geometry.pixels_per_byte, out);
      } else {
        // A byte within `length` but past `present` is marked absent, so PaintLine leaves it
        // unpainted.
        std::fill_n(out, geometry.pixels_per_byte, kAbsent);
      }
    }
    for (int r = 0; r < kCellLines; ++r) {
      PaintLine(lines[r].data(), count, static_cast<int>(q), r, geometry.pixel_width, palette,
                picture);
    }
  }
}

std::span<const uint8_t> SlotBytes(const Disc& disc, const FileSource& file, size_t max) {
  const int drive = std::clamp(file.drive, 0, kDriveCount - 1);
  const size_t start = static_cast<size_t>(file.start_sector) * kSectorSize;
  if (start >= static_cast<size_t>(kDriveSize)) return {};
  // Bounded by the file's length, the caller's maximum and what remains of the slot after `start`.
  const size_t count = std::min({static_cast<size_t>(file.length), max, kDriveSize - start});
  return std::span<const uint8_t>(disc.buffer.data() + Disc::DriveBase(drive) + start, count);
}

bool PaintScreenFile(const Disc& disc, const FileSource& file, int mode, const ModePalette& palette,
                     PixelBuffer& picture) {
  const ModeGeometry* g = FindModeGeometry(mode);
  if (g == nullptr) return false;
  // SlotBytes may return fewer than `length` bytes; PaintScreen leaves the rest of the picture as
  // it was.
  const size_t length = std::min<size_t>(file.length, static_cast<size_t>(g->max_bytes));
  PaintScreen(SlotBytes(disc, file, length), length, *g, palette, picture);
  return true;
}

bool PaletteFromPhysical(int mode, const std::vector<int>& physical, PaletteTable& table,
                         std::string* error) {
  const ModeGeometry* g = FindModeGeometry(mode);
  auto fail = [error](const std::string& text) {
    if (error != nullptr) *error = text;
    return false;
  };
  if (g == nullptr) return fail("Mode " + std::to_string(mode) + " is not a bitmap mode");
  // Fewer numbers are accepted, and the logical colours past them keep their current colours; Mode
  // 1 takes at most 4.
  if (physical.size() > static_cast<size_t>(g->palette_buttons)) {
    return fail("Mode " + std::to_string(mode) + " has " + std::to_string(g->palette_buttons) +
                " logical colours to set, not " + std::to_string(physical.size()));
  }
  for (int n : physical) {
    if (n < 0 || n > 7) return fail("Physical colours are 0 to 7, not " + std::to_string(n));
  }
  // Every number is checked before any is stored, so a failure leaves the table unchanged.
  for (size_t i = 0; i < physical.size(); ++i) {
    table.SetColour(mode, static_cast<int>(i), PhysicalColour(physical[i]));
  }
  return true;
}

}  // namespace sectorium::viewers
