// A disc file for the renderers: the input's bytes placed at a fuzzed sector of a fuzzed drive,
// with a fuzzed length (which may run past the bytes, the side and DiscBuffer) and load
// address, and a sink that keeps what the renderer shows.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/catalogue.h"
#include "fuzz/fuzz_support.h"
#include "viewers/file_bytes.h"
#include "viewers/view_sink.h"

namespace sectorium::fuzz {

class TextSink : public viewers::ViewSink {
 public:
  void ShowData(std::string_view data) override {
    text.append(data);
    ++pieces;
  }
  void SetCaption(const std::string& value) override { caption = value; }
  void SetFileName(const std::string&) override {}
  void CloseView() override { ++closes; }
  bool StopRequested() const override { return stop; }
  void SetStopRequested(bool value) override { stop = value; }
  viewers::TextAttributes& Attributes() override { return attributes; }
  void ShowMessage(const std::string& message) override { messages.push_back(message); }

  std::string text;
  std::string caption;
  size_t pieces = 0;
  int closes = 0;
  bool stop = false;
  viewers::TextAttributes attributes;
  std::vector<std::string> messages;
};

// Places the file's bytes into the shared disc and takes them out again at the end of the run,
// so that every run starts from a zeroed DiscBuffer without clearing 400 KB.
class PlacedFile {
 public:
  explicit PlacedFile(FuzzedDataProvider& input, size_t max_bytes = 4096) : disc_(SharedDisc(0)) {
    source.name = "$.FUZZ";
    source.drive = input.ConsumeIntegralInRange(0, 1);
    // Mostly inside the side; now and then anywhere a damaged entry can point (10 bits).
    source.start_sector = input.ConsumeBool() ? input.ConsumeIntegralInRange(0, 1023)
                                              : input.ConsumeIntegralInRange(0, 8);
    source.load = input.ConsumeIntegral<uint16_t>();
    const bool exact = input.ConsumeBool();
    const uint32_t fuzzed_length = input.ConsumeIntegralInRange<uint32_t>(0, 0x3FFFF);
    bytes = input.ConsumeBytes<uint8_t>(std::min(max_bytes, input.remaining_bytes()));
    source.length = exact ? static_cast<uint32_t>(bytes.size()) : fuzzed_length;
    offset_ =
        Disc::DriveBase(source.drive) + static_cast<size_t>(source.start_sector) * kSectorSize;
    // A length far past the bytes runs over zeros: it shows nothing that a little way past
    // does not and costs the time of many runs. Longer lengths are kept for files near the end
    // of DiscBuffer, where they meet its end.
    const size_t longest = bytes.size() + kPastTheBytes;
    const size_t room = offset_ < disc_.buffer.size() ? disc_.buffer.size() - offset_ : 0;
    if (room > longest) source.length = static_cast<uint32_t>(std::min<size_t>(source.length, longest));
    source.load_text = LoadText(source.load);
    source.exec_text = LoadText(source.load);
    for (size_t i = 0; i < bytes.size() && offset_ + i < disc_.buffer.size(); ++i) {
      disc_.buffer[offset_ + i] = bytes[i];
    }
  }
  ~PlacedFile() {
    for (size_t i = 0; i < bytes.size() && offset_ + i < disc_.buffer.size(); ++i) {
      disc_.buffer[offset_ + i] = 0;
    }
  }
  PlacedFile(const PlacedFile&) = delete;
  PlacedFile& operator=(const PlacedFile&) = delete;

  const Disc& disc() const { return disc_; }

  viewers::FileSource source;
  std::vector<uint8_t> bytes;

 private:
  static constexpr size_t kPastTheBytes = 512;
  Disc& disc_;
  size_t offset_ = 0;
};

}  // namespace sectorium::fuzz
