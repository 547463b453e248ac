// 6502 disassembly of a file at a fuzzed place with a fuzzed length and load address: one line
// per instruction, each led by its address, the instructions covering the file exactly once
// (the last may run past its end), nothing read past DiscBuffer, and a close request honoured.
#include <cstdio>
#include <string>

#include "fuzz/fuzz_render.h"
#include "viewers/disassembler.h"

using namespace sectorium;
using namespace sectorium::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  PlacedFile file(input, 2048);
  const viewers::FileBytes bytes(file.disc(), file.source);

  TextSink sink;
  viewers::ShowDis(file.disc(), file.source, sink);
  FUZZ_CHECK(sink.stop);
  const size_t length = bytes.length();
  if (length > 0 && bytes[0] == 13 && bytes[length - 1] == 0xFF) {
    FUZZ_CHECK(sink.text == "This appears to be a BASIC program");
    return 0;
  }
  size_t offset = 0;
  size_t at = 0;
  size_t lines = 0;
  uint16_t address = file.source.load;
  while (offset < length) {
    char lead[8];
    std::snprintf(lead, sizeof lead, "%04X  ", address);
    FUZZ_CHECK(sink.text.compare(at, 6, lead) == 0);
    const int n = viewers::kAddressingModes[viewers::kOpcodes[bytes[offset]].mode].length;
    at = sink.text.find('\r', at);
    FUZZ_CHECK(at != std::string::npos);
    ++at;
    // A return is followed by an empty line.
    if (bytes[offset] == 0x60 || bytes[offset] == 0x40) {
      FUZZ_CHECK(at < sink.text.size() && sink.text[at] == '\r');
      ++at;
    }
    offset += n;
    address = static_cast<uint16_t>(address + n);
    ++lines;
  }
  FUZZ_CHECK(at == sink.text.size());
  FUZZ_CHECK(sink.pieces == lines);

  // A close request stops it after the line in hand.
  class StoppingSink : public TextSink {
   public:
    void ShowData(std::string_view data) override {
      TextSink::ShowData(data);
      stop = true;
    }
  } stopping;
  viewers::ShowDis(file.disc(), file.source, stopping);
  FUZZ_CHECK(stopping.pieces == std::min<size_t>(1, lines));
  return 0;
}
