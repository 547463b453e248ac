// A picture as plain 24-bit RGB pixels, rows top to bottom: what the teletext and screen mode
// renderers paint, what the windows wrap to show, save and print, and what sectorium-cli writes.
#pragma once

#include <cstddef>
#include <cstdint>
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
    rgb.assign(static_cast<size_t>(width) * height * 3, 0);
    Fill(fill);
  }
  void Fill(Rgb c) {
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
      rgb[i] = c.r;
      rgb[i + 1] = c.g;
      rgb[i + 2] = c.b;
    }
  }
  // Paints columns x0 up to but excluding x1 of row y; what lies outside the picture is
  // clipped, so a renderer can never write past the buffer.
  void HLine(int x0, int x1, int y, Rgb c) {
    if (y < 0 || y >= height) return;
    if (x0 < 0) x0 = 0;
    if (x1 > width) x1 = width;
    uint8_t* p = rgb.data() + (static_cast<size_t>(y) * width + x0) * 3;
    for (int x = x0; x < x1; ++x, p += 3) {
      p[0] = c.r;
      p[1] = c.g;
      p[2] = c.b;
    }
  }
  void Set(int x, int y, Rgb c) { HLine(x, x + 1, y, c); }
  // The pixel at (x, y); black outside the picture.
  Rgb At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return {};
    const uint8_t* p = rgb.data() + (static_cast<size_t>(y) * width + x) * 3;
    return Rgb{p[0], p[1], p[2]};
  }
};

}  // namespace sectorium::viewers
