// A tokenised BBC BASIC program as a numbered listing with its keywords expanded.
#pragma once

#include <array>
#include <string_view>

#include "core/disc.h"
#include "viewers/file_bytes.h"
#include "viewers/view_sink.h"

namespace sectorium::viewers {

// The keyword of each token byte 0x80 to 0xFF.
extern const std::array<std::string_view, 128> kBasicKeywords;

// The line number that the three bytes after token 0x8D encode.
int DecodeLineReference(uint8_t b1, uint8_t b2, uint8_t b3);

void Show_Basic(const Disc& disc, const FileSource& file, ViewSink& sink);

}  // namespace sectorium::viewers
