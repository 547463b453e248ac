// Writing host files so that a failure never destroys what was there before.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace sectorium {

// Writes `data` to a temporary file in the target's folder, flushes it to disc and renames it
// over `path`. On failure the old file is untouched, the temporary is removed and *error holds
// the reason.
bool ReplaceFile(const std::string& path, std::span<const uint8_t> data, std::string* error);
bool ReplaceFile(const std::string& path, const std::string& text, std::string* error);

}  // namespace sectorium
