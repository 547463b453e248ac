// The console's "|" notation: the BBC's bytes, cut into bursts anywhere, show as the same
// plain ASCII text as when they come in one piece, and match a direct reading of the notation.
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "serial/console.h"

using namespace sectorium;
using namespace sectorium::fuzz;

namespace {

// One byte's visible form.
std::string Visible(uint8_t byte) {
  std::string out;
  if (byte >= 0x80) {
    out += "|!";
    byte &= 0x7F;
  }
  if (byte < 32) return out + "|" + static_cast<char>('@' + byte);
  if (byte == 127) return out + "|?";
  return out + static_cast<char>(byte);
}

// CR, LF, CR LF and LF CR are each one line end.
std::string Expected(std::string_view bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\r' || c == '\n') {
      out += '\n';
      if (i + 1 < bytes.size() && (bytes[i + 1] == '\r' || bytes[i + 1] == '\n') &&
          bytes[i + 1] != c) {
        ++i;
      }
      continue;
    }
    out += Visible(static_cast<uint8_t>(c));
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  std::vector<size_t> cuts;
  const int bursts = input.ConsumeIntegralInRange(0, 8);
  for (int i = 0; i < bursts; ++i) cuts.push_back(input.ConsumeIntegral<uint8_t>());
  const std::string bytes = input.ConsumeRemainingBytesAsString();

  serial::ConsoleText whole;
  const std::string at_once = whole.Render(bytes);
  FUZZ_CHECK(at_once == Expected(bytes));
  for (char c : at_once) {
    FUZZ_CHECK(c == '\n' || (c >= 32 && c < 127));
  }

  serial::ConsoleText pieces;
  std::string in_bursts;
  size_t at = 0;
  for (size_t cut : cuts) {
    const size_t n = std::min(cut, bytes.size() - at);
    in_bursts += pieces.Render(std::string_view(bytes).substr(at, n));
    at += n;
  }
  in_bursts += pieces.Render(std::string_view(bytes).substr(at));
  FUZZ_CHECK(in_bursts == at_once);

  std::string visible = serial::VisibleText(bytes);
  std::string trimmed = at_once;
  while (!trimmed.empty() && trimmed.back() == '\n') trimmed.pop_back();
  FUZZ_CHECK(visible == trimmed);
  return 0;
}
