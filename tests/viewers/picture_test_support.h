// Picture tests compare what a renderer painted with the picture a test expects. On a mismatch
// the produced picture, the expected one and their differences are written side by side into
// the test output folder, and the failure message says where, so a person can look.
#pragma once

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "viewers/image_writer.h"
#include "viewers/pixel_buffer.h"

namespace sectorium::viewers::testing {

// $TEST_OUTPUT_DIR when set, else the build's Testing/pictures folder, else the system's
// temporary folder.
inline std::filesystem::path PictureOutputDir() {
  namespace fs = std::filesystem;
  if (const char* env = std::getenv("TEST_OUTPUT_DIR"); env != nullptr && *env != '\0') {
    return fs::path(env);
  }
#ifdef PICTURE_TEST_OUTPUT_DIR
  return fs::path(PICTURE_TEST_OUTPUT_DIR);
#else
  return fs::temp_directory_path() / "sectorium-pictures";
#endif
}

// A 24-bit uncompressed BMP read back into pixels, or an empty picture if it is not one.
inline PixelBuffer DecodeBmp(const std::vector<uint8_t>& b) {
  auto le32 = [&b](size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
  };
  if (b.size() < 54 || b[0] != 'B' || b[1] != 'M' || b[28] != 24 || le32(30) != 0) return {};
  const int w = static_cast<int>(le32(18)), h = static_cast<int>(le32(22));
  const size_t stride = (static_cast<size_t>(w) * 3 + 3) & ~size_t{3};
  const size_t data = le32(10);
  if (w <= 0 || h <= 0 || le32(2) != b.size() || data + stride * h != b.size()) return {};
  PixelBuffer p(w, h);
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = b.data() + data + stride * (h - 1 - y);  // bottom row first
    for (int x = 0; x < w; ++x) p.Set(x, y, Rgb{row[x * 3 + 2], row[x * 3 + 1], row[x * 3]});
  }
  return p;
}

// A PNG file read back into RGB pixels, or an empty picture if it cannot be read.
inline PixelBuffer DecodePng(const std::filesystem::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  image.format = PNG_FORMAT_RGB;
  PixelBuffer p(static_cast<int>(image.width), static_cast<int>(image.height));
  if (!png_image_finish_read(&image, nullptr, p.rgb.data(), 0, nullptr)) return {};
  return p;
}

// Produced, expected and differences (white where they differ, a dimmed copy of the expected
// picture elsewhere) side by side, with a grey gap between them.
inline PixelBuffer SideBySide(const PixelBuffer& produced, const PixelBuffer& expected) {
  constexpr int kGap = 8;
  const Rgb grey{128, 128, 128};
  const int w = std::max(produced.width, expected.width);
  const int h = std::max({produced.height, expected.height, 1});
  PixelBuffer out(w * 3 + kGap * 2, h, grey);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const bool in_p = x < produced.width && y < produced.height;
      const bool in_e = x < expected.width && y < expected.height;
      if (in_p) out.Set(x, y, produced.At(x, y));
      if (in_e) out.Set(w + kGap + x, y, expected.At(x, y));
      Rgb diff = grey;
      if (in_p != in_e || (in_p && !(produced.At(x, y) == expected.At(x, y)))) {
        diff = Rgb{255, 255, 255};
      } else if (in_e) {
        Rgb e = expected.At(x, y);
        diff = Rgb{static_cast<uint8_t>(e.r / 4), static_cast<uint8_t>(e.g / 4),
                   static_cast<uint8_t>(e.b / 4)};
      }
      out.Set(2 * (w + kGap) + x, y, diff);
    }
  }
  return out;
}

// Use as EXPECT_TRUE(SamePicture(produced, expected)).
inline ::testing::AssertionResult SamePicture(const PixelBuffer& produced,
                                              const PixelBuffer& expected) {
  std::ostringstream why;
  if (produced.width != expected.width || produced.height != expected.height) {
    why << "size " << produced.width << " x " << produced.height << ", expected " << expected.width
        << " x " << expected.height;
  } else {
    int differing = 0, first_x = -1, first_y = -1;
    for (int y = 0; y < produced.height; ++y) {
      for (int x = 0; x < produced.width; ++x) {
        if (produced.At(x, y) == expected.At(x, y)) continue;
        if (differing++ == 0) first_x = x, first_y = y;
      }
    }
    if (differing == 0) return ::testing::AssertionSuccess();
    const Rgb p = produced.At(first_x, first_y), e = expected.At(first_x, first_y);
    why << differing << " pixels differ; the first at (" << first_x << ", " << first_y << ") is ("
        << int{p.r} << ", " << int{p.g} << ", " << int{p.b} << "), expected (" << int{e.r} << ", "
        << int{e.g} << ", " << int{e.b} << ")";
  }
  namespace fs = std::filesystem;
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info != nullptr ? std::string(info->test_suite_name()) + "." + info->name()
                                     : std::string("picture");
  for (char& c : name) {
    if (c == '/' || c == '\\') c = '_';
  }
  const fs::path dir = PictureOutputDir();
  std::error_code ec;
  fs::create_directories(dir, ec);
  const fs::path file = dir / (name + ".got-wanted-differences.png");
  std::string error;
  if (WriteImage(SideBySide(produced, expected), file.string(), &error)) {
    why << "\n  produced | expected | differences: " << file.string();
  } else {
    why << "\n  (could not write " << file.string() << ": " << error << ")";
  }
  return ::testing::AssertionFailure() << why.str();
}

}  // namespace sectorium::viewers::testing
