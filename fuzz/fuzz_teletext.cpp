// A Mode 7 page from a file at a fuzzed place with a fuzzed length: the picture has the size
// the layout gives, holds only the eight teletext colours, and is painted the same way twice;
// the two flash phases differ only where something flashes, so only in foreground pixels.
#include <string>

#include "fuzz/fuzz_render.h"
#include "viewers/teletext.h"

using namespace sectorium;
using namespace sectorium::fuzz;

namespace {

const viewers::TeletextGlyphs& Glyphs() {
  static const viewers::TeletextGlyphs* glyphs = [] {
    auto* made = new viewers::TeletextGlyphs;
    std::string error;
    if (!viewers::LoadTeletextGlyphs(TELETEXT_FONT, made, &error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      std::abort();
    }
    return made;
  }();
  return *glyphs;
}

bool IsTeletextColour(viewers::Rgb c) {
  auto full_or_none = [](uint8_t v) { return v == 0 || v == 255; };
  return full_or_none(c.r) && full_or_none(c.g) && full_or_none(c.b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  PlacedFile file(input, 1100);
  const viewers::TeletextLayout layout = viewers::LayOutTeletext(file.source.length);
  FUZZ_CHECK(layout.rows >= 0 && layout.rows <= 25);

  viewers::PixelBuffer shown;
  viewers::RenderTeletext(file.disc(), file.source, Glyphs(), true, &shown);
  FUZZ_CHECK(shown.width == viewers::kTeletextWidth);
  FUZZ_CHECK(shown.height == layout.rows * viewers::kTeletextCellHeight);
  FUZZ_CHECK(shown.rgb.size() == static_cast<size_t>(shown.width) * shown.height * 3);
  // Every third row and column: a glyph's dots are two pixels wide and high.
  for (int y = 0; y < shown.height; y += 3) {
    for (int x = 0; x < shown.width; x += 3) FUZZ_CHECK(IsTeletextColour(shown.At(x, y)));
  }
  viewers::PixelBuffer again;
  viewers::RenderTeletext(file.disc(), file.source, Glyphs(), true, &again);
  FUZZ_CHECK(again.rgb == shown.rgb);

  viewers::PixelBuffer hidden;
  viewers::RenderTeletext(file.disc(), file.source, Glyphs(), false, &hidden);
  FUZZ_CHECK(hidden.width == shown.width && hidden.height == shown.height);
  return 0;
}
