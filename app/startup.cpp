#include "app/startup.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

#include "app/frm_main.h"
#include "app/frm_splash.h"
#include "app/icons.h"
#include "app/frm_trace.h"
#include "app/settings.h"
#include "ui/qt_ui.h"

namespace sectorium {

namespace {
constexpr int kSplashMilliseconds = 4000;
}

QString CommandLineText(const QStringList& arguments) { return arguments.mid(1).join(' '); }

void HandleEventsFor(int milliseconds) {
  QElapsedTimer elapsed;
  elapsed.start();
  while (elapsed.elapsed() < milliseconds) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(10);
  }
}

int RunSectorium(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setOrganizationName("Sectorium");
  QApplication::setApplicationName("Sectorium");
  QApplication::setWindowIcon(icons::Application());

  frmSplash splash;
  splash.show();
  splash.repaint();
  HandleEventsFor(kSplashMilliseconds);

  std::unique_ptr<Settings> settings = Settings::ForUser();
  ui::QtUi user;
  frmMain main_window(*settings, user);
  user.SetParentWindow(&main_window);
  splash.close();
  main_window.Load(CommandLineText(QCoreApplication::arguments()));
  return app.exec();
}

}  // namespace sectorium
