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
// The same for a file made of `parts` one after another, written as they lie: an image whose
// tracks are kept in another order is never copied out whole first.
bool ReplaceFile(const std::string& path, std::span<const std::span<const uint8_t>> parts,
                 std::string* error);

#ifndef _WIN32
// Writes every byte to an open descriptor, at `offset` or, when it is negative, at the file
// position; a short write goes on and an interrupted one is retried. Returns 0, or the errno
// of the failure.
int WriteAll(int fd, std::span<const uint8_t> bytes, int64_t offset = -1);
#endif

}  // namespace sectorium
