// Times the picture renderers painting one full screen into the pixel buffer, which must take
// under 5 ms each, and prints the figures.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/disc.h"
#include "viewers/file_bytes.h"
#include "viewers/pixel_buffer.h"
#include "viewers/screen_mode.h"
#include "viewers/teletext.h"

namespace {

using namespace sectorium;
using viewers::PixelBuffer;

constexpr double kBudgetMs = 5.0;

struct Bench {
  std::string name;
  std::function<void(PixelBuffer*)> render;  // one full screen
};

// Runs `render` repeatedly; prints the median and worst time of one screen.
bool Time(const Bench& bench, int rounds) {
  PixelBuffer picture;
  bench.render(&picture);  // warm up
  std::vector<double> ms;
  for (int i = 0; i < rounds; ++i) {
    const auto start = std::chrono::steady_clock::now();
    bench.render(&picture);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count());
  }
  std::sort(ms.begin(), ms.end());
  const double median = ms[ms.size() / 2];
  const bool ok = median < kBudgetMs;
  std::printf("%-34s %4d x %-4d median %7.3f ms  worst %7.3f ms  (budget %.0f ms) %s\n",
              bench.name.c_str(), picture.width, picture.height, median, ms.back(), kBudgetMs,
              ok ? "ok" : "TOO SLOW");
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string font = argc > 1 ? argv[1] : SECTORIUM_TELETEXT_FONT;
  viewers::TeletextGlyphs glyphs;
  std::string error;
  if (!viewers::LoadTeletextGlyphs(font, &glyphs, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }

  static Disc disc;
  // A busy 960-byte page: every row starts with a colour and alternates text, graphics,
  // separated mosaics, background changes and flashing, so colour runs are short.
  const uint8_t codes[] = {0x81, 0x92, 0x9A, 0x9D, 0x83, 0x88, 0x96, 0x99, 0x84, 0x9D, 0x87};
  for (int i = 0; i < 960; ++i) {
    disc.buffer[2 * kSectorSize + i] =
        i % 7 == 0 ? codes[(i / 7) % sizeof(codes)] : static_cast<uint8_t>(0x21 + (i * 37) % 95);
  }
  const viewers::FileSource page{"$.PAGE", 960, 2, 0, 0};

  // A full Mode 2 screen whose colour changes at almost every pixel: the most runs it can have.
  for (int i = 0; i < 20480; ++i) {
    disc.buffer[10 * kSectorSize + i] = static_cast<uint8_t>(i * 37 + (i >> 3));
  }
  const viewers::FileSource screen{"$.SCREEN", 20480, 10, 0, 0};
  const viewers::ModePalette steady = viewers::CurrentPalette(viewers::PaletteTable(), 2, false);
  const viewers::ModePalette flashed = viewers::CurrentPalette(viewers::PaletteTable(), 2, true);

  const std::vector<Bench> benches = {
      {"teletext page, 24 rows, hidden",
       [&](PixelBuffer* p) { viewers::RenderTeletext(disc, page, glyphs, false, p); }},
      {"teletext page, 24 rows, shown",
       [&](PixelBuffer* p) { viewers::RenderTeletext(disc, page, glyphs, true, p); }},
      {"Mode 2 screen, 20480 bytes, first",
       [&](PixelBuffer* p) { viewers::PaintScreenFile(disc, screen, 2, steady, *p); }},
      {"Mode 2 screen, 20480 bytes, second",
       [&](PixelBuffer* p) { viewers::PaintScreenFile(disc, screen, 2, flashed, *p); }},
  };

  bool all_ok = true;
  for (const Bench& bench : benches) all_ok = Time(bench, 200) && all_ok;
  return all_ok ? 0 : 1;
}
