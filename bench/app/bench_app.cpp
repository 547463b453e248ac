// Times the desktop program's start-up and list refills on an offscreen display.
#include <QApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/drive_lists.h"
#include "app/file_list.h"
#include "app/frm_main.h"
#include "app/image_commands.h"
#include "app/settings.h"
#include "core/catalogue.h"
#include "core/file_ops.h"
#include "core/image_file.h"
#include "ui/scripted_ui.h"

namespace {

using namespace sectorium;

// The refill median must stay below this for main to return 0.
constexpr double kRefillBudgetMs = 20.0;

// Setup runs outside the timed part. runs must be at least 1, and an even count gives the upper of
// the two middle times.
double MedianMs(int runs, const std::function<void()>& setup, const std::function<void()>& work) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    setup();
    auto start = std::chrono::steady_clock::now();
    work();
    auto end = std::chrono::steady_clock::now();
    times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// An 80-track double-sided image in the 62-file format with 62 files on each side.
std::string MakeFullImage(const QTemporaryDir& dir) {
  Disc disc;
  // Any message recorded while formatting or adding files counts as failure below.
  RecordingNotifier notifier;
  std::vector<uint8_t> data(700, 0x5A);
  for (int drive = 0; drive < 2; ++drive) {
    FormatDrive(disc, drive, 80, true, notifier);
    for (int i = 0; i < 62; ++i) {
      char name[16];
      // Drive 0 gets "$.FILE00" to "$.FILE61", and drive 1 the same names in directory B.
      std::snprintf(name, sizeof name, "%c.FILE%02d", drive ? 'B' : '$', i);
      // The length is written as six hex digits: 700 gives "0002BC".
      NewFile file{name, "001900", "008023", Hex(static_cast<uint32_t>(data.size()), 6), " "};
      AddFileData(disc, drive, file, data, notifier);
    }
  }
  std::string path = dir.filePath("full.dsd").toStdString();
  std::string error;
  if (!notifier.messages.empty() || !SaveImage(disc, 0, path, true, &error)) {
    std::fprintf(stderr, "could not make the test image: %s\n", error.c_str());
    std::exit(2);
  }
  return path;
}

}  // namespace

int main(int argc, char** argv) {
  // Runs without a display unless the environment already chooses a platform.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir dir;
  // Temporary files go inside the benchmark's own directory, which is removed when it is
  // destroyed.
  qputenv("TMPDIR", dir.path().toLocal8Bit());
  // An INI file in the temporary directory, so the user's own settings are never touched.
  auto settings = Settings::InFile(dir.filePath("settings.ini"));
  ui::ScriptedUi user;

  std::unique_ptr<frmMain> window;
  // Setup destroys the previous window outside the timed part, so each run times a fresh window
  // and its first Load.
  double startup = MedianMs(
      9, [&] { window.reset(); },
      [&] {
        window = std::make_unique<frmMain>(*settings, user);
        window->Load({});
        QCoreApplication::processEvents();
      });

  const QString image = QString::fromStdString(MakeFullImage(dir));
  double open = MedianMs(
      21, [] {}, [&] { window->images().OpenImage(image); });
  // Checks that the open really filled both lists; otherwise the refill timing would mean nothing.
  if (window->lists().lvwDB(0)->topLevelItemCount() != 62 ||
      window->lists().lvwDB(1)->topLevelItemCount() != 62) {
    std::fprintf(stderr, "the lists do not show 62 entries each\n");
    return 2;
  }
  double refill = MedianMs(
      51, [] {},
      [&] {
        // Refills drive 1, then drive 0, in each of 51 runs.
        window->lists().GetRootTitles(1);
        window->lists().GetRootTitles(0);
      });

  std::printf("start-up to a usable main window (splash excluded): %.2f ms\n", startup);
  std::printf("open 80-track .dsd, 62 files a side, both lists refilled: %.2f ms\n", open);
  std::printf("refill of both lists, 124 entries: %.2f ms (budget %.0f ms) %s\n", refill,
              kRefillBudgetMs, refill < kRefillBudgetMs ? "within budget" : "OVER BUDGET");
  window.reset();
  // Exit status 1 marks a refill over budget; 2 was used above for set-up failures.
  return refill < kRefillBudgetMs ? 0 : 1;
}
