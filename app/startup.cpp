/*
 * Runs the desktop program. It answers --version and --help before creating any Qt object, then
 * starts Qt and holds the splash for a fixed time while handling events. It then builds the
 * settings, the user interface and the main window. The splash closes only after the main window
 * exists and before the command line is handed to the main window's Load, and the event loop runs
 * last.
 */
#include "app/startup.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <cstdio>
#include <cstring>

#include "app/frm_main.h"
#include "app/frm_splash.h"
#include "app/icons.h"
#include "app/frm_trace.h"
#include "app/settings.h"
#include "ui/qt_ui.h"

namespace sectorium {

namespace {
// The splash stays up for this whole time, however quickly start-up finishes.
constexpr int kSplashMilliseconds = 4000;
}

// Drops the program name and joins the rest with single spaces: {"prog", "a", "b.ssd"} gives "a
// b.ssd", and no arguments give an empty text.
QString CommandLineText(const QStringList& arguments) { return arguments.mid(1).join(' '); }

void HandleEventsFor(int milliseconds) {
  QElapsedTimer elapsed;
  elapsed.start();
  while (elapsed.elapsed() < milliseconds) {
    // Each pass handles events for at most 20 ms, then sleeps 10 ms so the loop does not spin, so
    // the total can overshoot by about one pass.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(10);
  }
}

namespace {

// In the form of sectorium-cli's help, from which the man page is made as well.
constexpr const char* kUsage =
    "sectorium: Acorn DFS disc images (.ssd, .dsd, .img and the discs of .mmb archives) on the "
    "desktop, and whole discs copied to and from a BBC Micro over a serial cable\n"
    "Usage: sectorium [OPTIONS] [IMAGE]\n"
    "\n"
    "Positionals:\n"
    "  IMAGE                       Image opened at start: FILE.ssd, FILE.dsd, FILE.img, "
    "FILE.mmb (its disc chooser) or one disc of an archive as FILE.mmb:N\n"
    "\n"
    "Options:\n"
    "  -h,--help                   Print this help message and exit\n"
    "  --version                   Print the version and exit\n";

}  // namespace

int RunSectorium(int argc, char** argv) {
  // Answered before any window exists, so they work without a display.
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("sectorium %s\n", SECTORIUM_VERSION);
    return 0;
  }
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  QApplication app(argc, argv);
  QApplication::setOrganizationName("Sectorium");
  QApplication::setApplicationName("Sectorium");
  QApplication::setWindowIcon(icons::Application());

  frmSplash splash;
  splash.show();
  splash.repaint();
  HandleEventsFor(kSplashMilliseconds);

  // Declared before the main window, so it is destroyed after it, and its destructor's sync comes
  // once the window is gone.
  std::unique_ptr<Settings> settings = Settings::ForUser();
  ui::QtUi user;
  frmMain main_window(*settings, user);
  // Set only after construction, because the parent window has to exist first.
  user.SetParentWindow(&main_window);
  splash.close();
  main_window.Load(CommandLineText(QCoreApplication::arguments()));
  return app.exec();
}

}  // namespace sectorium
