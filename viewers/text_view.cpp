/*
 * Sends a file to the sink one CR-ended line at a time, then ends the rendering.
 */
#include "viewers/text_view.h"

#include <string>

namespace sectorium::viewers {

void ShowText(const Disc& disc, const FileSource& file, ViewSink& sink) {
  sink.SetCaption("View File - " + file.name);
  sink.SetFileName(file.name);
  FileBytes bytes(disc, file);
  std::string line;
  for (size_t i = 0; i < bytes.length(); ++i) {
    uint8_t b = bytes[i];
    // LF is only dropped, so a lone LF never ends a line.
    if (b == 10) continue;
    line.push_back(static_cast<char>(b));
    if (b == 13) {
      sink.ShowData(line);
      line.clear();
    }
  }
  if (!line.empty()) sink.ShowData(line);
  FinishRendering(sink);
}

}  // namespace sectorium::viewers
