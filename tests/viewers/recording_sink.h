// A ViewSink that keeps everything a renderer emits, and can play the part of a user who asks
// to close the window while a rendering runs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/catalogue.h"
#include "core/disc.h"
#include "core/file_ops.h"
#include "viewers/file_bytes.h"
#include "viewers/view_sink.h"

namespace sectorium::viewers::testing {

class RecordingSink : public ViewSink {
 public:
  void ShowData(std::string_view data) override {
    pieces.emplace_back(data);
    // Stands for the events a window runs inside ShowData.
    if (during_show) during_show(*this);
  }
  void SetCaption(const std::string& text) override { caption = text; }
  void SetFileName(const std::string& name) override { file_name = name; }
  void CloseView() override { ++closes; }
  bool StopRequested() const override { return stop; }
  void SetStopRequested(bool value) override { stop = value; }
  TextAttributes& Attributes() override { return attributes; }
  void ShowMessage(const std::string& text) override { messages.push_back(text); }

  std::string Text() const {
    std::string text;
    for (const auto& piece : pieces) text += piece;
    return text;
  }
  // A close request as the window handles it: refused while the flag is clear.
  void RequestClose() {
    if (stop) ++closes;
    stop = true;
  }

  std::vector<std::string> pieces;
  std::string caption;
  std::string file_name;
  bool stop = false;
  int closes = 0;
  TextAttributes attributes;
  std::vector<std::string> messages;
  std::function<void(RecordingSink&)> during_show;
};

// A blank 80-track disc in both drives.
inline void FormatBlank(Disc& disc, bool sixty_two_file = false) {
  RecordingNotifier notifier;
  FormatDrive(disc, 0, 80, sixty_two_file, notifier);
  FormatDrive(disc, 1, 80, sixty_two_file, notifier);
}

// Adds a file through the program's own operation and returns it as the file list shows it.
inline FileSource AddTestFile(Disc& disc, int drive, const std::string& name,
                              const std::vector<uint8_t>& data, const std::string& load = "001900",
                              bool locked = false) {
  RecordingNotifier notifier;
  NewFile file;
  file.name = name;
  file.load = load;
  file.exec = load;
  file.length = Hex(static_cast<uint32_t>(data.size()), 6);
  file.lock = locked ? "L" : " ";
  AddFileData(disc, drive, file, data, notifier);
  int index = FindEntry(disc, drive, name);
  return FileSourceFromRow(MakeRow(DecodeEntry(disc, drive, index)), drive);
}

// Puts bytes straight into DiscBuffer at a sector, for files the catalogue need not know.
inline FileSource PlaceBytes(Disc& disc, int drive, uint32_t sector,
                             const std::vector<uint8_t>& data, uint16_t load = 0x1900) {
  size_t offset = Disc::DriveBase(drive) + static_cast<size_t>(sector) * kSectorSize;
  for (size_t i = 0; i < data.size(); ++i) disc.buffer[offset + i] = data[i];
  return FileSource{"$.TEST", static_cast<uint32_t>(data.size()), sector, load, drive};
}

}  // namespace sectorium::viewers::testing
