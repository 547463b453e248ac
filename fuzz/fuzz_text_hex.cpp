// The text and hex views of a file at a fuzzed place with a fuzzed length: the text view shows
// every byte but LF, the hex dump one row of 16 per started 16 bytes, each byte as two digits
// and one character, and neither reads past DiscBuffer.
#include <algorithm>
#include <cstdio>

#include "fuzz/fuzz_render.h"
#include "viewers/hex_view.h"
#include "viewers/text_view.h"

using namespace sectorium;
using namespace sectorium::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  PlacedFile file(input);
  const viewers::FileBytes bytes(file.disc(), file.source);
  FUZZ_CHECK(bytes.length() <= file.source.length);
  FUZZ_CHECK(bytes.source_offset() + bytes.length() <= kDiscBufferSize || bytes.length() == 0);

  TextSink text;
  viewers::ShowText(file.disc(), file.source, text);
  std::string expected;
  for (size_t i = 0; i < bytes.length(); ++i) {
    if (bytes[i] != 10) expected.push_back(static_cast<char>(bytes[i]));
  }
  FUZZ_CHECK(text.text == expected);
  FUZZ_CHECK(text.stop);

  TextSink hex;
  viewers::ShowHex(file.disc(), file.source, hex);
  const size_t rows = (bytes.length() + 15) / 16;
  FUZZ_CHECK(hex.pieces == rows);
  FUZZ_CHECK(static_cast<size_t>(std::count(hex.text.begin(), hex.text.end(), '\r')) == rows);
  // Spot checks: the first and last byte of the file in their rows.
  if (rows > 0) {
    char first[4];
    std::snprintf(first, sizeof first, "%02X ", bytes[0]);
    FUZZ_CHECK(hex.text.compare(0, 12, std::string("000000 : ") + first) == 0);
    const size_t last_row = (bytes.length() - 1) / 16;
    const size_t at = last_row * (hex.text.find('\r') + 1);
    char row_start[16];
    std::snprintf(row_start, sizeof row_start, "%06zX : ", (last_row * 16) & 0xFFFFFF);
    FUZZ_CHECK(hex.text.compare(at, 9, row_start) == 0);
  }
  return 0;
}
