// A WordWise document at a fuzzed place with a fuzzed length: the formatter must end, within a
// time and an output bound, and show the same page for the same document.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "fuzz/fuzz_render.h"
#include "viewers/wordwise.h"

using namespace sectorium;
using namespace sectorium::fuzz;

namespace {

// Far beyond what any document of a few kilobytes lays out, however its commands set the page:
// reaching either means the formatter is not going to end.
constexpr size_t kMaxOutput = size_t{64} << 20;
constexpr auto kMaxTime = std::chrono::seconds(20);

class BoundedSink : public TextSink {
 public:
  void ShowData(std::string_view data) override {
    TextSink::ShowData(data);
    if (text.size() > kMaxOutput) {
      std::fprintf(stderr, "WordWise output passed %zu bytes\n", kMaxOutput);
      std::abort();
    }
    if ((pieces & 1023) == 0 && std::chrono::steady_clock::now() - start_ > kMaxTime) {
      std::fprintf(stderr, "WordWise took longer than its bound\n");
      std::abort();
    }
  }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const bool document = input.ConsumeIntegralInRange(0, 15) != 0;
  PlacedFile file(input, 3000);
  if (document) file.source.load_text = file.source.exec_text = "FFFFFF";

  BoundedSink first;
  viewers::ShowWordwise(file.disc(), file.source, first);
  FUZZ_CHECK(first.stop);
  if (!document) {
    FUZZ_CHECK(first.text == viewers::kNotWordwiseMessage);
    return 0;
  }
  BoundedSink second;
  viewers::ShowWordwise(file.disc(), file.source, second);
  FUZZ_CHECK(second.text == first.text);
  return 0;
}
