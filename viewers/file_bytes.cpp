/*
 * Turns a file-list row into a FileSource and places that file inside DiscBuffer, clamping the
 * drive and length so reads stay within it.
 */
#include "viewers/file_bytes.h"

#include <algorithm>

namespace sectorium::viewers {

FileSource FileSourceFromRow(const FileRow& row, int drive) {
  FileSource source;
  source.name = row.name;
  source.length = ParseHex(row.size);
  source.start_sector = ParseHex(row.sector);
  // Only the low 16 bits are kept: "FF1900" gives 0x1900.
  source.load = static_cast<uint16_t>(ParseHex(row.load) & 0xFFFF);
  source.drive = drive;
  source.load_text = row.load;
  source.exec_text = row.exec;
  return source;
}

FileBytes::FileBytes(const Disc& disc, const FileSource& file) : buffer_(disc.buffer.data()) {
  int drive = std::clamp(file.drive, 0, kDriveCount - 1);
  source_offset_ = Disc::DriveBase(drive) + static_cast<size_t>(file.start_sector) * kSectorSize;
  // A start at or past the buffer's end leaves room 0, so length() is 0 and nothing is shown.
  size_t room = source_offset_ < kDiscBufferSize ? kDiscBufferSize - source_offset_ : 0;
  length_ = std::min<size_t>(file.length, room);
}

}  // namespace sectorium::viewers
