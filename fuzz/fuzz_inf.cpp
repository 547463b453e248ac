// .INF lines: any line read as this program's fixed layouts or the free form of other tools,
// a line this program writes read back exactly, the free form written by other tools (quoted
// names, 1 to 8 digits, access words, KEY=value pairs) read back to the same fields, and a
// name read from a line turned into a DFS name that fits a catalogue entry.
#include <cctype>
#include <cstdio>
#include <string>

#include "core/catalogue.h"
#include "core/host_files.h"
#include "core/text.h"
#include "fuzz/fuzz_support.h"

using namespace sectorium;
using namespace sectorium::fuzz;

namespace {

std::string HexDigits(uint32_t value, int digits, bool lower) {
  std::string text = Hex(value, digits);
  if (lower) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return text;
}

// A name other tools may write: no blanks, no quotes, not empty.
std::string PlainName(FuzzedDataProvider& input) {
  std::string name;
  for (char c : input.ConsumeRandomLengthString(12)) {
    if (c != ' ' && c != '\t' && c != '"' && c != '\0') name.push_back(c);
  }
  return name.empty() ? "$.X" : name;
}

void CheckMakeDfsName(const std::string& host_name) {
  const std::string name = MakeDfsName(host_name);
  FUZZ_CHECK(name.size() <= 9);
  FUZZ_CHECK(name.find(' ') == std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  switch (input.ConsumeIntegralInRange(0, 2)) {
    case 0: {
      // Any line at all.
      const std::string line = input.ConsumeRemainingBytesAsString();
      if (auto fields = ParseInfLine(line)) {
        FUZZ_CHECK(fields->name.size() <= line.size());
        FUZZ_CHECK(fields->lock.size() <= line.size());
        CheckMakeDfsName(fields->name);
      }
      CheckMakeDfsName(line);
      break;
    }
    case 1: {
      // A line as this program writes it, for a row as the catalogue gives it.
      FileRow row;
      std::string name = PlainName(input).substr(0, 7);
      row.name = std::string(1, input.ConsumeIntegralInRange<char>('!', '~')) + "." + name;
      row.load = LoadText(input.ConsumeIntegralInRange<uint32_t>(0, 0x3FFFF));
      row.exec = ExecText(input.ConsumeIntegralInRange<uint32_t>(0, 0x3FFFF));
      row.size = LengthText(input.ConsumeIntegralInRange<uint32_t>(0, 0x3FFFF));
      row.attr = LockText(input.ConsumeBool());
      row.sector = SectorText(input.ConsumeIntegralInRange<uint32_t>(0, 0x3FF));
      const std::string line = FormatInfLine(row);
      auto fields = ParseInfLine(line);
      FUZZ_CHECK(fields.has_value());
      FUZZ_CHECK(fields->name == TrimSpaces(row.name));
      FUZZ_CHECK(fields->load == row.load);
      FUZZ_CHECK(fields->exec == row.exec);
      FUZZ_CHECK(fields->length == row.size);
      FUZZ_CHECK(fields->lock == row.attr);
      break;
    }
    case 2: {
      // The free form of other tools.
      const std::string name = PlainName(input);
      const bool quoted = input.ConsumeBool();
      const bool lower = input.ConsumeBool();
      const uint32_t load = input.ConsumeIntegral<uint32_t>();
      const uint32_t exec = input.ConsumeIntegral<uint32_t>();
      const int load_digits = input.ConsumeIntegralInRange(1, 8);
      const int exec_digits = input.ConsumeIntegralInRange(1, 8);
      const int access = input.ConsumeIntegralInRange(0, 3);  // none, "L", "Locked", a byte
      // Without a length, an attribute byte would read as one: tools that write the byte write
      // the length too.
      const bool has_length = input.ConsumeBool() || access == 3;
      const uint32_t length = input.ConsumeIntegral<uint32_t>();
      const uint8_t access_byte = input.ConsumeIntegral<uint8_t>();
      const int pairs = input.ConsumeIntegralInRange(0, 2);
      std::string line = quoted ? "\"" + name + "\"" : name;
      auto masked = [](uint32_t value, int digits) {
        return digits == 8 ? value : value & ((uint32_t{1} << (4 * digits)) - 1);
      };
      line += input.ConsumeBool() ? "\t" : "  ";
      line += HexDigits(load, load_digits, lower) + " " + HexDigits(exec, exec_digits, lower);
      if (has_length) line += " " + HexDigits(length, 6, lower);
      const char* access_words[] = {"", "L", "Locked"};
      if (access == 3) {
        line += " " + HexDigits(access_byte, 2, lower);
      } else if (access > 0) {
        line += std::string(" ") + access_words[access];
      }
      for (int i = 0; i < pairs; ++i) line += " CRC=" + std::to_string(i);
      // Lines of the fixed layouts are read by their columns first; only other lines here.
      if (line.size() >= 30 && line[1] == '.') break;
      if (line.size() >= 37) break;
      auto fields = ParseInfLine(line);
      FUZZ_CHECK(fields.has_value());
      FUZZ_CHECK(fields->name == TrimSpaces(name));
      FUZZ_CHECK(fields->load == LoadText(masked(load, load_digits) & 0x3FFFF));
      FUZZ_CHECK(fields->exec == ExecText(masked(exec, exec_digits) & 0x3FFFF));
      if (has_length) FUZZ_CHECK(fields->length == LengthText(length & 0xFFFFFF));
      const bool locked = access == 1 || access == 2 || (access == 3 && (access_byte & 0x08) != 0);
      FUZZ_CHECK(fields->lock == (locked ? "L" : " "));
      CheckMakeDfsName(fields->name);
      break;
    }
  }
  return 0;
}
