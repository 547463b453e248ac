// Writes a picture as a file: a 24-bit Windows bitmap, or a PNG when the name ends in ".png".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "viewers/pixel_buffer.h"

namespace sectorium::viewers {

// The picture as the bytes of a bottom-up 24-bit BMP file.
std::vector<uint8_t> EncodeBmp(const PixelBuffer& picture);
// The picture as the bytes of a PNG file; empty, with the reason in *error, on failure.
std::vector<uint8_t> EncodePng(const PixelBuffer& picture, std::string* error);

// PNG when `path` ends in ".png" in any letter case, else BMP. The file is replaced only once
// the new one is completely written, so a failure keeps the old one; *error says why.
bool WriteImage(const PixelBuffer& picture, const std::string& path, std::string* error);

}  // namespace sectorium::viewers
