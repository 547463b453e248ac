/*
 * Encodes a PixelBuffer as a BMP by hand, or as a PNG through libpng's simplified write API.
 * WriteImage picks between them by the path's extension and hands the bytes to ReplaceFile. Each
 * encoder and WriteImage checks that rgb holds exactly width × height × 3 bytes. Only the PNG
 * encoder reports a reason, so WriteImage repeats the checks to give one for BMP too.
 */
#include "viewers/image_writer.h"

#include <png.h>

#include <algorithm>
#include <cctype>

#include "core/safe_file.h"

namespace sectorium::viewers {

namespace {

// Little-endian, the byte order of every BMP header field.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

bool EndsWithPng(const std::string& path) {
  if (path.size() < 4) return false;
  // Compares the last four characters in lower case, so "PIC.PNG" matches and a path under four
  // characters never does.
  std::string tail = path.substr(path.size() - 4);
  std::transform(tail.begin(), tail.end(), tail.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return tail == ".png";
}

}  // namespace

std::vector<uint8_t> EncodeBmp(const PixelBuffer& picture) {
  if (picture.width < 0 || picture.height < 0 ||
      picture.rgb.size() != static_cast<size_t>(picture.width) * picture.height * 3) {
    return {};
  }
  const uint32_t width = static_cast<uint32_t>(picture.width);
  const uint32_t height = static_cast<uint32_t>(picture.height);
  // Width 5, for example, gives 15 bytes of pixels, rounded up to 16 with one zero byte of padding
  // per row.
  const uint32_t stride = (width * 3 + 3) & ~3u;  // rows are padded to whole 32-bit words
  const uint32_t image_size = stride * height;
  const uint32_t header_size = 14 + 40;
  std::vector<uint8_t> out;
  out.reserve(header_size + image_size);
  out.push_back('B');
  out.push_back('M');
  // File size, two reserved words, then where the pixels start: straight after the 14-byte file
  // header and the 40-byte info header.
  Put32(out, header_size + image_size);
  Put32(out, 0);
  Put32(out, header_size);
  Put32(out, 40);
  Put32(out, width);
  Put32(out, height);  // positive: the bottom row comes first
  Put16(out, 1);
  Put16(out, 24);
  Put32(out, 0);  // no compression
  Put32(out, image_size);
  Put32(out, 3780);  // 96 dots per inch, in dots per metre
  Put32(out, 3780);
  Put32(out, 0);
  Put32(out, 0);
  // row-- > 0 runs row from height - 1 down to 0, so the bottom row is written first. Each pixel
  // is stored as B, G, R.
  for (uint32_t row = height; row-- > 0;) {
    const uint8_t* p = picture.rgb.data() + static_cast<size_t>(row) * width * 3;
    for (uint32_t x = 0; x < width; ++x, p += 3) {
      out.push_back(p[2]);
      out.push_back(p[1]);
      out.push_back(p[0]);
    }
    for (uint32_t pad = width * 3; pad < stride; ++pad) out.push_back(0);
  }
  return out;
}

std::vector<uint8_t> EncodePng(const PixelBuffer& picture, std::string* error) {
  if (picture.width <= 0 || picture.height <= 0) {
    if (error) *error = "the picture is empty";
    return {};
  }
  if (picture.rgb.size() != static_cast<size_t>(picture.width) * picture.height * 3) {
    if (error) *error = "the picture's pixels do not match its size";
    return {};
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(picture.width);
  image.height = static_cast<png_uint_32>(picture.height);
  image.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  // The first call only measures.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, picture.rgb.data(), 0, nullptr)) {
    if (error) *error = image.message;
    png_image_free(&image);
    return {};
  }
  std::vector<uint8_t> out(size);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, picture.rgb.data(), 0, nullptr)) {
    if (error) *error = image.message;
    png_image_free(&image);
    return {};
  }
  // The second call stores the number of bytes actually written in size, so the vector is cut to
  // that.
  out.resize(size);
  return out;
}

bool WriteImage(const PixelBuffer& picture, const std::string& path, std::string* error) {
  if (picture.width <= 0 || picture.height <= 0) {
    if (error) *error = "the picture is empty";
    return false;
  }
  if (picture.rgb.size() != static_cast<size_t>(picture.width) * picture.height * 3) {
    if (error) *error = "the picture's pixels do not match its size";
    return false;
  }
  std::vector<uint8_t> bytes;
  // Any other name gets a BMP, and once the checks above pass, EncodeBmp does not return empty.
  if (EndsWithPng(path)) {
    bytes = EncodePng(picture, error);
    if (bytes.empty()) return false;
  } else {
    bytes = EncodeBmp(picture);
  }
  return ReplaceFile(path, bytes, error);
}

}  // namespace sectorium::viewers
