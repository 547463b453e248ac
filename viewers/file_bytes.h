// The bytes of one disc file as a renderer sees them: read in place from DiscBuffer, never
// past its end, whatever length and start sector the catalogue claims.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "core/catalogue.h"
#include "core/disc.h"

namespace sectorium::viewers {

// What a file renderer takes from the file list entry when it starts.
struct FileSource {
  std::string name;  // as the list shows it, e.g. "$.ELITE"
  uint32_t length = 0;
  uint32_t start_sector = 0;
  uint16_t load = 0;  // last four digits of the Load column
  int drive = 0;
  std::string load_text{};  // the Load and Exec columns as they stand
  std::string exec_text{};
};

// Reads each column as the list shows it, as unsigned hexadecimal.
FileSource FileSourceFromRow(const FileRow& row, int drive);

class FileBytes {
 public:
  FileBytes(const Disc& disc, const FileSource& file);

  // Offset of the file's first byte in DiscBuffer (may lie beyond it for a damaged entry).
  size_t source_offset() const { return source_offset_; }
  // The file's length cut to what DiscBuffer holds from its start.
  size_t length() const { return length_; }
  // The byte at `offset` from the file's start; bytes after the file's end are those that
  // follow it on the disc. Nothing past the end of DiscBuffer.
  std::optional<uint8_t> At(size_t offset) const {
    size_t index = source_offset_ + offset;
    if (offset >= kDiscBufferSize || index >= kDiscBufferSize) return std::nullopt;
    return buffer_[index];
  }
  // Same, with 0 for a byte past the end of DiscBuffer.
  uint8_t AtOrZero(size_t offset) const { return At(offset).value_or(0); }
  // Inside the file's (cut) length, where no bound check is needed.
  uint8_t operator[](size_t offset) const { return buffer_[source_offset_ + offset]; }

 private:
  const uint8_t* buffer_;
  size_t source_offset_;
  size_t length_;
};

}  // namespace sectorium::viewers
