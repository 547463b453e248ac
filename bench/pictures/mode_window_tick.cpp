// Times one flash tick of the screen mode window in Mode 2: the whole screen painted again and
// shown, which must stay well inside a frame (20 ms) so the flashing looks steady.
#include <QApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "app/frm_mode.h"
#include "app/settings.h"
#include "core/disc.h"
#include "ui/scripted_ui.h"

int main(int argc, char** argv) {
  using namespace sectorium;
  // Falls back to the offscreen platform only when none is set, so the bench runs without a
  // display but a caller can still choose one.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir dir;
  std::unique_ptr<Settings> settings = Settings::InFile(dir.filePath("settings.ini"));
  ui::ScriptedUi ui;
  static Disc disc;
  // Fills the 20,480 bytes from sector 10 that the screen source below names; i * 37 + (i >> 3)
  // keeps neighbours apart, e.g. i = 1 gives 37 and i = 8 gives 297, stored as 41.
  for (int i = 0; i < 20480; ++i) {
    disc.buffer[10 * kSectorSize + i] = static_cast<uint8_t>(i * 37 + (i >> 3));
  }
  const viewers::FileSource screen{"$.SCREEN", 20480, 10, 0, 0};

  auto* window = new frmMode(*settings, ui, disc, [&] { return screen; });
  window->SetTag("2");
  window->show();
  window->Show_File();
  // Lets the first show and paint finish so they fall outside the first sample.
  QApplication::processEvents();

  constexpr double kBudgetMs = 20.0;
  std::vector<double> ms;
  for (int i = 0; i < 100; ++i) {
    const auto start = std::chrono::steady_clock::now();
    window->FlashTick();
    // repaint paints at once instead of queueing an update, so each sample holds the tick and all
    // its painting.
    window->repaint();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count());
  }
  std::sort(ms.begin(), ms.end());
  // With 100 sorted samples this is the 51st smallest; the exit code is 1 when it is over budget.
  const double median = ms[ms.size() / 2];
  const bool ok = median < kBudgetMs;
  std::printf("%-34s median %7.3f ms  worst %7.3f ms  (budget %.0f ms) %s\n",
              "Mode 2 window, one flash tick", median, ms.back(), kBudgetMs,
              ok ? "ok" : "TOO SLOW");
  window->close();
  QApplication::processEvents();
  return ok ? 0 : 1;
}
