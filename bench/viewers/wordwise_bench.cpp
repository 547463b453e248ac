// How long the WordWise formatter takes over a 30 KB document that uses most of its commands:
// justified and centred paragraphs, tabs, underline, headers and footers on numbered pages.
// Goal: under 50 ms.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/catalogue.h"
#include "core/file_ops.h"
#include "viewers/file_bytes.h"
#include "viewers/view_sink.h"
#include "viewers/wordwise.h"

namespace {

using sectorium::Disc;
namespace viewers = sectorium::viewers;

// 30,720 bytes, which the document is padded to exactly.
constexpr size_t kDocumentLength = 30 * 1024;

// Counts what the formatter emits, as cheaply as a sink can.
class CountingSink : public viewers::ViewSink {
 public:
  // Counts bytes of formatted text, not lines; main treats a count of zero as a failed format.
  void ShowData(std::string_view data) override { characters += data.size(); }
  void SetCaption(const std::string&) override {}
  void SetFileName(const std::string&) override {}
  void CloseView() override {}
  // Returns what SetStopRequested last stored, false for a new sink.
  bool StopRequested() const override { return stop_; }
  void SetStopRequested(bool stop) override { stop_ = stop; }
  viewers::TextAttributes& Attributes() override { return attributes_; }
  // Any message counts as a failure in main.
  void ShowMessage(const std::string&) override { ++messages; }

  size_t characters = 0;
  int messages = 0;

 private:
  bool stop_ = false;
  viewers::TextAttributes attributes_;
};

std::string Document() {
  // The literals are split after an escape whenever the next character is a hex digit such as D,
  // E, C or B, because a \x escape would otherwise take that letter into its number.
  std::string doc =
      "\x02"
      "EP\x07\x02"
      "LM5\x07\x02"
      "LL65\x07\x02"
      "DT8,16,24,32,40\x07"
      "\x02"
      "DH\x07\x02"
      "CE\x07"
      "Benchmark report\x02PP\x07\r"
      "\x02"
      "DF\x07\x02"
      "FI\x07"
      "page\x02PP\x07\r";
  // Appended whole until one more copy would pass 30 KB; the header above is written once.
  const std::string paragraph =
      "\x02JO\x07The formatter fills each line to the margin, breaking at spaces, and "
      "stretches the wrapped lines so that both edges are straight; it \x02US\x07underlines"
      "\x02UE\x07 and \x02"
      "DS\x07strikes twice\x02"
      "DE\x07 where it is told to.\r"
      "\x02"
      "CE\x07"
      "A centred line\r"
      "\x02IN6\x07Name\xDDLoad\xDD"
      "Exec\xDDLength\r"
      "\x02TI2\x07"
      "ELITE\xDD"
      "1900\xDD"
      "8023\xDD"
      "5000\x02"
      "CI\x07\r"
      "\x02NJ\x07\x02"
      "CP8\x07\x02SP1\x07";
  while (doc.size() + paragraph.size() < kDocumentLength) doc += paragraph;
  // Pads the shortfall, less than one paragraph, with spaces to exactly 30,720 bytes.
  doc.resize(kDocumentLength, ' ');
  return doc;
}

}  // namespace

int main() {
  auto disc = std::make_unique<Disc>();
  sectorium::RecordingNotifier notifier;
  // Drive 0 is formatted with 80 tracks so AddFileData has a catalogue and space to write into.
  sectorium::FormatDrive(*disc, 0, 80, false, notifier);
  std::string doc = Document();
  // The length field is six hex digits: 30,720 bytes gives 007800.
  sectorium::NewFile file{"$.REPORT", "FFFFFF", "FFFFFF",
                          sectorium::Hex(static_cast<uint32_t>(doc.size()), 6), " "};
  sectorium::AddFileData(*disc, 0, file, std::vector<uint8_t>(doc.begin(), doc.end()), notifier);
  // The source is built from the catalogue entry AddFileData wrote, so the formatter reads the
  // file as the catalogue describes it.
  viewers::FileSource source =
      viewers::FileSourceFromRow(sectorium::MakeRow(sectorium::DecodeEntry(
                                     *disc, 0, sectorium::FindEntry(*disc, 0, "$.REPORT"))),
                                 0);

  constexpr int kRuns = 20;
  std::vector<double> times;
  size_t characters = 0;
  for (int run = 0; run < kRuns; ++run) {
    // A new sink each run starts its counts at zero.
    CountingSink sink;
    auto start = std::chrono::steady_clock::now();
    viewers::ShowWordwise(*disc, source, sink);
    times.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
    characters = sink.characters;
    // Checked on every run, so a format that fails on any run exits 2 instead of reporting a time.
    if (sink.messages != 0 || characters == 0) {
      std::fprintf(stderr, "the document did not format as expected\n");
      return 2;
    }
  }
  std::sort(times.begin(), times.end());
  // With 20 sorted runs this is the 11th fastest.
  double median = times[kRuns / 2];
  std::printf("%-34s %8s %10s\n", "WordWise formatter, 30 KB document", "chars", "format");
  std::printf("%-34s %8zu %7.2f ms   (goal < 50 ms; median of %d, slowest %.2f ms)\n",
              "justified, paged, tabs, underline", characters, median, kRuns, times.back());
  return median < 50 ? 0 : 1;
}
