// A tokenised BASIC program at a fuzzed place with a fuzzed length: the listing ends, shows one
// line per program line with its number, in order of the bytes, and honours a close request.
#include <string>
#include <vector>

#include "fuzz/fuzz_render.h"
#include "viewers/basic_lister.h"

using namespace sectorium;
using namespace sectorium::fuzz;

namespace {

// The line numbers of the program's lines, walked as the BBC's own LIST walks them: a line
// number after each CR, the line's bytes up to the next CR, and three more after a line
// reference token outside quotes.
std::vector<int> LineNumbersQuoted(const viewers::FileBytes& bytes) {
  std::vector<int> numbers;
  size_t pos = 1;
  for (;;) {
    auto hi = bytes.At(pos);
    if (!hi || *hi == 255 || pos + 1 >= bytes.length()) break;
    numbers.push_back(*hi * 256 + bytes[pos + 1]);
    size_t p = pos + 3;
    bool quoted = false;
    for (;;) {
      auto b = bytes.At(p++);
      if (!b || *b == 13) break;
      if (*b == 34) quoted = !quoted;
      if (*b == 0x8D && !quoted) p += 3;
    }
    pos = p;
  }
  return numbers;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  // Most runs are programs: a leading CR.
  const bool program = input.ConsumeBool();
  // A line without its CR runs on to the end of DiscBuffer. Most runs follow the file with CRs
  // up to just past its length instead.
  const bool wants_open_end = input.ConsumeIntegralInRange(0, 15) == 15;
  PlacedFile file(input);
  Disc& disc = SharedDisc(0);
  const size_t file_at = Disc::DriveBase(file.source.drive) +
                         static_cast<size_t>(file.source.start_sector) * kSectorSize;
  // Only for a file near the end of DiscBuffer: from further away, up to 400 KB of zeros are
  // listed one by one, a hundred runs' worth, and show nothing a near one does not.
  constexpr size_t kOpenEndReach = 8 * 1024;
  const bool open_ended =
      wants_open_end && file_at + file.bytes.size() + kOpenEndReach >= disc.buffer.size();
  if (program && !file.bytes.empty() && file_at < disc.buffer.size()) {
    disc.buffer[file_at] = 13;
    file.bytes[0] = 13;
  }
  // CRs from the end of the file's bytes to just past its length, or just past the bytes for a
  // length shorter than they are: a last line without its CR would otherwise list the zeros
  // up to the end of DiscBuffer, megabytes of output that the open-ended runs already cover.
  const size_t end = file_at + file.bytes.size();
  const size_t stop = open_ended ? end
                                 : std::min<size_t>(disc.buffer.size(),
                                                    std::max(end, file_at + file.source.length) + 4);
  for (size_t i = end; i < stop; ++i) disc.buffer[i] = 13;
  // Taken out again whichever way the run ends, so the next run starts from zeros.
  struct Restore {
    Disc& disc;
    size_t end, stop;
    ~Restore() {
      for (size_t i = end; i < stop; ++i) disc.buffer[i] = 0;
    }
  } restore{disc, end, stop};
  const viewers::FileBytes bytes(file.disc(), file.source);

  TextSink sink;
  viewers::Show_Basic(file.disc(), file.source, sink);
  FUZZ_CHECK(sink.stop);
  if (bytes.At(0) != 13) {
    FUZZ_CHECK(sink.text == "This does not appear to be a BASIC program");
    return 0;
  }
  const std::vector<int> numbers = LineNumbersQuoted(bytes);
  FUZZ_CHECK(sink.pieces == numbers.size());
  size_t at = 0;
  for (int number : numbers) {
    std::string field = std::to_string(number);
    field = std::string(5 - std::min<size_t>(5, field.size()), ' ') +
            field.substr(field.size() > 5 ? field.size() - 5 : 0);
    FUZZ_CHECK(sink.text.compare(at, 6, field + " ") == 0);
    at = sink.text.find('\r', at);
    FUZZ_CHECK(at != std::string::npos);
    ++at;
  }
  FUZZ_CHECK(at == sink.text.size());

  // A close request during the listing stops it after the line in hand.
  class StoppingSink : public TextSink {
   public:
    void ShowData(std::string_view data) override {
      TextSink::ShowData(data);
      stop = true;
    }
  } stopping;
  viewers::Show_Basic(file.disc(), file.source, stopping);
  FUZZ_CHECK(stopping.pieces == std::min<size_t>(1, numbers.size()));
  return 0;
}
