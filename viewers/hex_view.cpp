/*
 * Formats a file as hex rows of 16 bytes. ShowHex asks HexRow for each row in turn until the
 * length runs out or a stop is requested.
 */
#include "viewers/hex_view.h"

#include <algorithm>

namespace sectorium::viewers {

namespace {

constexpr char kDigits[] = "0123456789ABCDEF";
constexpr size_t kRowBytes = 16;

}  // namespace

std::string HexRow(const FileBytes& bytes, size_t offset, size_t count) {
  std::string row;
  // 6 offset digits, " : ", 48 for 16 bytes, a space, up to 16 characters and CR make 75 at most.
  row.reserve(75);
  // The offset keeps its last six digits.
  for (int shift = 20; shift >= 0; shift -= 4) row.push_back(kDigits[(offset >> shift) & 0xF]);
  row += " : ";
  for (size_t i = 0; i < kRowBytes; ++i) {
    if (i < count) {
      uint8_t b = bytes[offset + i];
      row.push_back(kDigits[b >> 4]);
      row.push_back(kDigits[b & 0xF]);
      row.push_back(' ');
    } else {
      // Missing bytes of a short last row become three spaces, so the characters still start in
      // the same column.
      row += "   ";
    }
  }
  row.push_back(' ');
  for (size_t i = 0; i < count; ++i) {
    // The top bit is dropped first, so after it only control codes and 127 become '.'.
    uint8_t c = bytes[offset + i] & 0x7F;
    row.push_back(c < 32 || c > 126 ? '.' : static_cast<char>(c));
  }
  row.push_back('\r');
  return row;
}

void ShowHex(const Disc& disc, const FileSource& file, ViewSink& sink) {
  sink.SetCaption("View File - " + file.name);
  sink.SetFileName(file.name);
  FileBytes bytes(disc, file);
  for (size_t offset = 0; offset < bytes.length(); offset += kRowBytes) {
    if (sink.StopRequested()) break;
    // A 40-byte file gives rows of 16, 16 and 8.
    sink.ShowData(HexRow(bytes, offset, std::min(kRowBytes, bytes.length() - offset)));
  }
  FinishRendering(sink);
}

}  // namespace sectorium::viewers
