// A Mode 7 page from a file at a fuzzed place with a fuzzed length: the picture has the size
// the layout gives and holds only the eight teletext colours; painted in both flash phases,
// it is the same in every row without a flash code, and where a cell differs the hidden phase
// shows its paper alone, one colour.
#include <cstring>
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

// Not instrumented for coverage: a quarter of a million pixel comparisons a run would cost more
// than the painting and guide the fuzzer nowhere.
__attribute__((no_sanitize("coverage"))) bool OnlyTeletextColours(
    const viewers::PixelBuffer& picture) {
  auto full_or_none = [](uint8_t v) { return v == 0 || v == 255; };
  // Every third row and column: a glyph's dots are two pixels wide and high.
  for (int y = 0; y < picture.height; y += 3) {
    const uint8_t* row = picture.rgb.data() + static_cast<size_t>(y) * picture.width * 3;
    for (int x = 0; x < picture.width * 3; x += 9) {
      if (!full_or_none(row[x]) || !full_or_none(row[x + 1]) || !full_or_none(row[x + 2])) {
        return false;
      }
    }
  }
  return true;
}

// Whether each cell of text row `row` is the same in both pictures or, in `hidden`, a single
// colour: a flashing cell in its hidden phase is painted in its paper alone.
__attribute__((no_sanitize("coverage"))) bool DiffersOnlyByPaper(const viewers::PixelBuffer& shown,
                                                                 const viewers::PixelBuffer& hidden,
                                                                 int row) {
  constexpr size_t kCellBytes = viewers::kTeletextCellWidth * 3;
  const size_t stride = static_cast<size_t>(shown.width) * 3;
  for (size_t cell = 0; cell < viewers::kTeletextColumns; ++cell) {
    const size_t first =
        static_cast<size_t>(row) * viewers::kTeletextCellHeight * stride + cell * kCellBytes;
    bool same = true;
    bool one_colour = true;
    const uint8_t* paper = hidden.rgb.data() + first;
    for (int k = 0; k < viewers::kTeletextCellHeight; ++k) {
      const uint8_t* a = shown.rgb.data() + first + k * stride;
      const uint8_t* b = hidden.rgb.data() + first + k * stride;
      same = same && std::memcmp(a, b, kCellBytes) == 0;
      for (size_t i = 0; i < kCellBytes; i += 3) {
        one_colour = one_colour && std::memcmp(b + i, paper, 3) == 0;
      }
    }
    if (!same && !one_colour) return false;
  }
  return true;
}

// Whether the page's row `row` holds a flash code (136, or 8 standing for it).
bool RowFlashes(const viewers::FileSource& source, const viewers::TeletextLayout& layout,
                const Disc& disc, int row) {
  const auto slot = disc.Drive(source.drive);
  const size_t first = static_cast<size_t>(source.start_sector) * kSectorSize + layout.page_start +
                       static_cast<size_t>(row) * viewers::kTeletextColumns;
  for (size_t at = first; at < first + viewers::kTeletextColumns && at < slot.size(); ++at) {
    if (slot[at] == 136 || slot[at] == 8) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  PlacedFile file(input, 1100);
  const viewers::TeletextLayout layout = viewers::LayOutTeletext(file.source.length);
  FUZZ_CHECK(layout.rows >= 0 && layout.rows <= 25);

  // Kept between runs: a page is up to 720 KB, and allocating it each run costs more than
  // painting it. Every render starts by filling the whole picture.
  static viewers::PixelBuffer& shown = *new viewers::PixelBuffer;
  static viewers::PixelBuffer& hidden = *new viewers::PixelBuffer;
  viewers::RenderTeletext(file.disc(), file.source, Glyphs(), true, &shown);
  FUZZ_CHECK(shown.width == viewers::kTeletextWidth);
  FUZZ_CHECK(shown.height == layout.rows * viewers::kTeletextCellHeight);
  FUZZ_CHECK(shown.rgb.size() == static_cast<size_t>(shown.width) * shown.height * 3);
  FUZZ_CHECK(OnlyTeletextColours(shown));
  viewers::RenderTeletext(file.disc(), file.source, Glyphs(), false, &hidden);
  FUZZ_CHECK(hidden.width == shown.width && hidden.height == shown.height);
  // Flashing starts afresh on every row: a row without a flash code looks the same in both.
  const size_t row_bytes = static_cast<size_t>(shown.width) * viewers::kTeletextCellHeight * 3;
  for (int row = 0; row < layout.rows; ++row) {
    const size_t band = row * row_bytes;
    if (std::memcmp(shown.rgb.data() + band, hidden.rgb.data() + band, row_bytes) == 0) continue;
    FUZZ_CHECK(RowFlashes(file.source, layout, file.disc(), row));
    FUZZ_CHECK(DiffersOnlyByPaper(shown, hidden, row));
  }
  return 0;
}
