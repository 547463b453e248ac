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
// Makes a new, empty file with `mode` in the folder of `path`, for writing, under a hidden name
// made of part of `path`'s, `tag` and a number that no file there has yet (the final rename
// then stays on one file system). Returns its descriptor and sets *temp to its name, or -1 with
// errno set.
int OpenTemporaryBeside(const std::string& path, unsigned mode, const std::string& tag,
                        std::string* temp);
#endif

}  // namespace sectorium
