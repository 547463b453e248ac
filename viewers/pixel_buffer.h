// A picture as plain 24-bit RGB pixels, rows top to bottom: what the teletext and screen mode
// renderers paint, what the windows wrap to show, save and print, and what sectorium-cli writes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace sectorium::viewers {

struct Rgb {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The BBC Micro's eight physical colours, 0 black to 7 white: bit 0 red, bit 1 green, bit 2
// blue.
inline Rgb PhysicalColour(int n) {
  return Rgb{static_cast<uint8_t>(n & 1 ? 255 : 0), static_cast<uint8_t>(n & 2 ? 255 : 0),
             static_cast<uint8_t>(n & 4 ? 255 : 0)};
}

struct PixelBuffer {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // width × height × 3 bytes: R, G, B of each pixel, row after row

  PixelBuffer() = default;
  PixelBuffer(int w, int h, Rgb fill = {}) { Reset(w, h, fill); }

  void Reset(int w, int h, Rgb fill = {}) {
    width = w < 0 ? 0 : w;
    height = h < 0 ? 0 : h;
    const size_t bytes = static_cast<size_t>(width) * height * 3;
    if (IsGrey(fill)) {
      rgb.assign(bytes, fill.r);
    } else {
      rgb.resize(bytes);
      Fill(fill);
    }
  }
  void Fill(Rgb c) { FillPixels(rgb.data(), rgb.size() / 3, c); }
  // Paints columns x0 up to but excluding x1 of row y; what lies outside the picture is
  // clipped, so a renderer can never write past the buffer.
  void HLine(int x0, int x1, int y, Rgb c) {
    if (y < 0 || y >= height) return;
    if (x0 < 0) x0 = 0;
    if (x1 > width) x1 = width;
    if (x1 <= x0) return;
    FillPixels(rgb.data() + (static_cast<size_t>(y) * width + x0) * 3, static_cast<size_t>(x1 - x0),
               c);
  }
  // Row `to` becomes a copy of row `from`; nothing happens when either lies outside.
  void CopyRow(int from, int to) {
    if (from < 0 || from >= height || to < 0 || to >= height || from == to) return;
    const size_t row = static_cast<size_t>(width) * 3;
    std::memcpy(rgb.data() + to * row, rgb.data() + from * row, row);
  }
  void Set(int x, int y, Rgb c) { HLine(x, x + 1, y, c); }
  // The pixel at (x, y); black outside the picture.
  Rgb At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return {};
    const uint8_t* p = rgb.data() + (static_cast<size_t>(y) * width + x) * 3;
    return Rgb{p[0], p[1], p[2]};
  }

 private:
  static bool IsGrey(Rgb c) { return c.r == c.g && c.g == c.b; }
  // Pictures are up to a few hundred thousand pixels and painted often: one memset for a grey,
  // otherwise one pixel copied onto twice as many each time, rather than a loop per pixel.
  static void FillPixels(uint8_t* p, size_t count, Rgb c) {
    if (count == 0) return;
    if (IsGrey(c)) {
      std::memset(p, c.r, count * 3);
      return;
    }
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
    for (size_t done = 1; done < count;) {
      const size_t n = std::min(done, count - done);
      std::memcpy(p + done * 3, p, n * 3);
      done += n;
    }
  }
};

}  // namespace sectorium::viewers
