// The BBC Micro's bitmap screens: a file saved from screen memory (character cells of 8 bytes,
// several pixels per byte with their colour bits spread across it) painted as a Mode 0, 1, 2, 4
// or 5 screen of 640 × 512 pixels, each BBC pixel row on two picture rows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/disc.h"
#include "viewers/file_bytes.h"
#include "viewers/pixel_buffer.h"

namespace sectorium::viewers {

inline constexpr int kScreenWidth = 640;
inline constexpr int kScreenHeight = 512;
inline constexpr int kLogicalColours = 16;

struct ModeGeometry {
  int mode;
  int max_bytes;      // bytes painted at most
  int bytes_per_row;  // bytes of one character row
  int pixels_per_byte;
  int bits_per_pixel;
  int pixel_width;  // picture columns of one BBC pixel
  int logical_colours;
  int palette_buttons;  // the logical colours the palette stores; Mode 2's 8-15 are derived
};

// The geometry of a bitmap mode, or null for a mode number that has none (3, 6, 7, ...).
const ModeGeometry* FindModeGeometry(int mode);

// The colours shown for each logical colour of each mode, a row per mode number 0-5. There is
// no Mode 3, so its row stays black.
class PaletteTable {
 public:
  static constexpr int kModes = 6;

  PaletteTable();

  static Rgb DefaultColour(int mode, int logical);
  // Black for a mode or colour outside the table.
  Rgb Colour(int mode, int logical) const;
  // Ignored outside the table.
  void SetColour(int mode, int logical, Rgb colour);
  // Puts one mode's row back to its defaults; the other rows keep their changes.
  void Reset(int mode);

 private:
  std::array<std::array<Rgb, kLogicalColours>, kModes> rows_{};
};

using ModePalette = std::array<Rgb, kLogicalColours>;

// The colours one painting uses: the mode's row of the table, and in Mode 2 the flashing
// colours 8-15 as well. In the first flash phase 8 + k shows logical k; in the second it shows
// logical 7 - k.
ModePalette CurrentPalette(const PaletteTable& table, int mode, bool second_flash_phase);

// Paints `length` screen bytes as whole character rows into `picture` (made 640 × 512 first
// when it is another size). Only `present` holds bytes to show: a byte of the length beyond it
// is left as the picture already is. A final character row that is not complete is not painted.
void PaintScreen(std::span<const uint8_t> present, size_t length, const ModeGeometry& geometry,
                 const ModePalette& palette, PixelBuffer& picture);

// The bytes of a file that lie inside its drive's slot of DiscBuffer (none when it starts past
// the slot), at most `max` of them.
std::span<const uint8_t> SlotBytes(const Disc& disc, const FileSource& file, size_t max);

// Paints a disc file in a mode: its length cut to the mode's maximum, and of those bytes only
// the ones inside its drive's slot; the rest stays as the picture was. False for a mode with
// no geometry.
bool PaintScreenFile(const Disc& disc, const FileSource& file, int mode, const ModePalette& palette,
                     PixelBuffer& picture);

// A palette table where logical colour i of `mode` shows physical colour physical[i] (0-7).
// False, with the reason in *error, for a mode without geometry, more numbers than the mode's
// logical colours, or a number outside 0-7.
bool PaletteFromPhysical(int mode, const std::vector<int>& physical, PaletteTable& table,
                         std::string* error);

}  // namespace sectorium::viewers
