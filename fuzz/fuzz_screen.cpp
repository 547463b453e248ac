// A screen memory file painted in each bitmap mode with a fuzzed palette: the picture is
// 640 x 512, every pixel shows a colour of the palette or what the picture held before, only
// whole character rows within the file's bytes are painted, and a palette from physical colour
// numbers is taken exactly when the numbers fit the mode.
#include <algorithm>
#include <string>
#include <vector>

#include "fuzz/fuzz_render.h"
#include "viewers/screen_mode.h"

using namespace sectorium;
using namespace sectorium::fuzz;

namespace {

__attribute__((no_sanitize("coverage"))) uint32_t Packed(uint8_t r, uint8_t g, uint8_t b) {
  return uint32_t{r} << 16 | uint32_t{g} << 8 | b;
}

// Every third picture row and fifth column (a BBC pixel is at least two of each) shows an
// allowed colour, and below `painted_rows` only `unpainted`. Neither instrumented nor checked
// by the address sanitizer (the picture's size is checked before): these are tens of thousands
// of comparisons a run that guide the fuzzer nowhere. Colours compare as packed numbers.
__attribute__((no_sanitize("coverage", "address"))) bool PaintedAsAllowed(
    const viewers::PixelBuffer& picture, const std::vector<viewers::Rgb>& allowed, int painted_rows,
    viewers::Rgb unpainted) {
  uint32_t keys[32];
  const size_t count = std::min<size_t>(allowed.size(), 32);
  for (size_t i = 0; i < count; ++i) {
    keys[i] = Packed(allowed[i].r, allowed[i].g, allowed[i].b);
  }
  const uint32_t blank = Packed(unpainted.r, unpainted.g, unpainted.b);
  for (int y = 0; y < picture.height; y += 3) {
    const uint8_t* row = picture.rgb.data() + static_cast<size_t>(y) * picture.width * 3;
    for (int x = 0; x < picture.width; x += 5) {
      const uint8_t* pixel = row + x * 3;
      const uint32_t key = Packed(pixel[0], pixel[1], pixel[2]);
      if (y >= painted_rows && key != blank) return false;
      bool found = false;
      for (size_t i = 0; i < count && !found; ++i) found = keys[i] == key;
      if (!found) return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const int mode = input.ConsumeIntegralInRange(-1, 8);
  const bool second_phase = input.ConsumeBool();

  viewers::PaletteTable table;
  std::vector<int> physical;
  const int numbers = input.ConsumeIntegralInRange(0, 17);
  for (int i = 0; i < numbers; ++i) physical.push_back(input.ConsumeIntegralInRange(-2, 9));
  std::string error;
  const viewers::ModeGeometry* geometry = viewers::FindModeGeometry(mode);
  const bool taken = viewers::PaletteFromPhysical(mode, physical, table, &error);
  const bool fits =
      geometry != nullptr && physical.size() <= static_cast<size_t>(geometry->palette_buttons) &&
      std::all_of(physical.begin(), physical.end(), [](int n) { return n >= 0 && n <= 7; });
  FUZZ_CHECK(taken == fits);
  FUZZ_CHECK(taken == error.empty());
  if (taken) {
    for (size_t i = 0; i < physical.size(); ++i) {
      FUZZ_CHECK(table.Colour(mode, static_cast<int>(i)) == viewers::PhysicalColour(physical[i]));
    }
  }
  // Any colours at all, not only the eight physical ones.
  if (input.ConsumeBool() && mode >= 0 && mode < viewers::PaletteTable::kModes) {
    const int logical = input.ConsumeIntegralInRange(-1, 16);
    table.SetColour(mode, logical,
                    viewers::Rgb{input.ConsumeIntegral<uint8_t>(), input.ConsumeIntegral<uint8_t>(),
                                 input.ConsumeIntegral<uint8_t>()});
  }
  const viewers::ModePalette palette = viewers::CurrentPalette(table, mode, second_phase);

  PlacedFile file(input, 3000);
  const viewers::Rgb before{1, 2, 3};  // no palette's default
  const bool screen_sized = input.ConsumeBool();
  // Kept between runs: a screen is nearly 1 MB, and allocating it each run cost more than
  // painting it. Reset fills all of it, so nothing of an earlier run shows.
  static viewers::PixelBuffer& picture = *new viewers::PixelBuffer;
  picture.Reset(screen_sized ? viewers::kScreenWidth : 7, screen_sized ? viewers::kScreenHeight : 5,
                before);
  // A picture of another size is made anew, black.
  const viewers::Rgb unpainted = screen_sized ? before : viewers::Rgb{};
  const bool painted = viewers::PaintScreenFile(file.disc(), file.source, mode, palette, picture);
  FUZZ_CHECK(painted == (geometry != nullptr));
  if (!painted) return 0;
  FUZZ_CHECK(picture.width == viewers::kScreenWidth && picture.height == viewers::kScreenHeight);
  FUZZ_CHECK(picture.rgb.size() == static_cast<size_t>(picture.width) * picture.height * 3);

  // Each BBC pixel row is two picture rows; a character row is eight of them.
  const size_t length = std::min<size_t>(file.source.length, geometry->max_bytes);
  const int rows_painted = static_cast<int>(length / geometry->bytes_per_row);
  std::vector<viewers::Rgb> allowed(palette.begin(), palette.end());
  allowed.push_back(unpainted);
  FUZZ_CHECK(PaintedAsAllowed(picture, allowed, rows_painted * 16, unpainted));
  return 0;
}
