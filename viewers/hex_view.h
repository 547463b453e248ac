// A file as a hex dump: 16 bytes a row with offset, hex digits and characters.
#pragma once

#include <cstddef>
#include <string>

#include "core/disc.h"
#include "viewers/file_bytes.h"
#include "viewers/view_sink.h"

namespace sectorium::viewers {

// One row (ending in CR) for the bytes [offset, offset + count) of the file, count 1 to 16.
std::string HexRow(const FileBytes& bytes, size_t offset, size_t count);

void ShowHex(const Disc& disc, const FileSource& file, ViewSink& sink);

}  // namespace sectorium::viewers
