// How long the viewer window takes to fill, offscreen, with the hex dump, the BASIC listing
// and the disassembly of a 204,800-byte file. Goal: under one second each.
#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <random>

#include "app/frm_view.h"
#include "app/settings.h"
#include "ui/scripted_ui.h"

namespace {

using sectorium::Disc;
using sectorium::viewers::FileSource;

// Length of the file the viewer is shown; FillWithBasic writes exactly this many bytes.
constexpr uint32_t kFileLength = 204800;

// A side filled with one BASIC program: numbered lines of keywords, text and references.
void FillWithBasic(Disc& disc) {
  auto side = disc.Drive(0);
  size_t pos = 0;
  // After this leading 13, each line is the number's high byte, its low byte, a length byte, the
  // text and a closing 13; the length byte, sizeof text + 4, is the bytes written per line.
  side[pos++] = 13;
  const uint8_t text[] = {0xF1, 0x20, 0x22, 'H',  'E',  'L',  'L',  'O', 0x22, 0x3A, 0xE5,
                          0x20, 0x8D, 0x44, 0x64, 0x40, 0x3A, 0xE3, 'I', '=',  '1',  0xB8,
                          '9',  0x3A, 0xED, 0x3A, 0xF4, ' ',  'a',  ' ', 'r',  'e',  'm'};
  int line = 10;
  // Loops while a whole line and the end byte still fit: with the 33-byte text each line is 37
  // bytes, so 5,535 lines reach offset 204,796, where the 0xFF goes, and three zeros follow.
  while (pos + 4 + sizeof text + 2 <= kFileLength) {
    side[pos++] = static_cast<uint8_t>(line >> 8);
    side[pos++] = static_cast<uint8_t>(line & 0xFF);
    side[pos++] = static_cast<uint8_t>(sizeof text + 4);
    for (uint8_t b : text) side[pos++] = b;
    side[pos++] = 13;
    // Numbers go 10, 20 and on; at this length the last is 55,350, so the wrap at 65,280 is not
    // reached.
    line = (line + 10) % 65280;
  }
  side[pos++] = 0xFF;
  while (pos < kFileLength) side[pos++] = 0;
}

void FillWithNoise(Disc& disc) {
  std::mt19937 random(1);
  for (auto& b : disc.Drive(0)) b = static_cast<uint8_t>(random());
  disc.buffer[kFileLength - 1] = 0;  // not taken for a BASIC program
}

double FillMs(const char* tag, Disc& disc, sectorium::Settings& settings,
              sectorium::ui::ScriptedUi& ui, int* lines) {
  sectorium::viewers::SearchState search;
  sectorium::viewers::TextAttributes attributes;
  auto* window = new sectorium::frmView(settings, ui, search, attributes);
  window->SetTag(tag);
  window->show();
  // Processes the show before the timer starts, so only the fill and its repaint are measured.
  QApplication::processEvents();
  QElapsedTimer timer;
  timer.start();
  window->Show_File(disc, 0, FileSource{"$.BIG", kFileLength, 0, 0x1900, 0});
  QApplication::processEvents();  // the repaint that ends the fill
  double ms = timer.nsecsElapsed() / 1e6;
  *lines = window->rtbView->document()->blockCount();
  // Each run gets a new window, so no view carries over from the run before.
  delete window;
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir dir;
  auto settings = sectorium::Settings::InFile(dir.filePath("settings.ini"));
  sectorium::ui::ScriptedUi ui;
  auto disc = std::make_unique<Disc>();

  struct Run {
    const char* what;
    const char* tag;
    void (*fill)(Disc&);
  };
  bool all_met = true;
  std::printf("%-34s %8s %10s\n", "viewer window, 204,800-byte file", "lines", "fill");
  for (const Run& run :
       {Run{"hex dump", "1", FillWithNoise}, Run{"BASIC listing", "2", FillWithBasic},
        Run{"disassembly", "6", FillWithNoise}}) {
    // The disc is refilled before each run because the BASIC run overwrites the noise, which the
    // disassembly then needs again.
    run.fill(*disc);
    int lines = 0;
    double ms = FillMs(run.tag, *disc, *settings, ui, &lines);
    // A run over one second clears all_met, but the remaining runs are still timed and printed.
    all_met = all_met && ms < 1000;
    std::printf("%-34s %8d %7.0f ms   (goal < 1000 ms)\n", run.what, lines, ms);
  }
  return all_met ? 0 : 1;
}
