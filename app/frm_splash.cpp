/*
 * Supplies the version and platform text, the splash window and the about box. The splash is a
 * frameless window with the icon, name, platform and version in a raised box, centred on the
 * primary screen's free area. The about box shows title and version, adds a clickable mail link
 * only when the build defines a non-empty contact, closes on OK, and on System Info launches the
 * first system information program it can find, or says none is available.
 */
#include "app/frm_splash.h"

#include <QDesktopServices>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QSysInfo>
#include <QUrl>
#include <QVBoxLayout>

#include "app/icons.h"
#include "core/disc.h"
#include "ui/ui.h"

#ifndef SECTORIUM_VERSION
// Build definitions take precedence over these defaults.
#define SECTORIUM_VERSION "2.2.0"
#endif
#ifndef SECTORIUM_CONTACT
// With the address left empty, the about box has no contact line.
#define SECTORIUM_CONTACT ""
#endif

namespace sectorium {

QString VersionLabel() { return QString("Version ") + SECTORIUM_VERSION; }

QString PlatformLine() {
#ifdef Q_OS_WIN
  // Windows gets a fixed platform list; elsewhere Qt reports the running system's own product
  // name.
  return "Win9x/NT/2K/XP/Vista/Win 7";
#else
  return QSysInfo::prettyProductName();
#endif
}

namespace {
QLabel* MakeLabel(const QString& text, const char* name, int point_delta, bool bold,
                  QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setAlignment(Qt::AlignCenter);
  QFont font = label->font();
  // The delta is added to the label's default size, so 14 on a 9-point font gives 23 points.
  font.setPointSizeF(font.pointSizeF() + point_delta);
  font.setBold(bold);
  label->setFont(font);
  return label;
}
}  // namespace

frmSplash::frmSplash() : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint) {
  setObjectName("frmSplash");
  setWindowTitle(QString::fromUtf8(kAppTitle.data(), kAppTitle.size()));
  auto* frame = new QFrame(this);
  frame->setFrameStyle(QFrame::Box | QFrame::Raised);
  auto* icon = new QLabel(frame);
  icon->setPixmap(icons::Application().pixmap(64, 64));
  icon->setAlignment(Qt::AlignCenter);
  lblProductName = MakeLabel("Sectorium", "lblProductName", 14, true, frame);
  lblPlatform = MakeLabel(PlatformLine(), "lblPlatform", 0, false, frame);
  lblVersion = MakeLabel(VersionLabel(), "lblVersion", 0, false, frame);
  auto* inner = new QVBoxLayout(frame);
  inner->setContentsMargins(40, 24, 40, 24);
  inner->addWidget(icon);
  inner->addWidget(lblProductName);
  inner->addWidget(lblPlatform);
  inner->addWidget(lblVersion);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(frame);
  // Splash windows get no placement from the window manager: put it in the middle.
  adjustSize();
  // Without a primary screen, the window stays where it was created.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect area = screen->availableGeometry();
    // Moving by the difference of the two centres lines them up: an area of 1920 by 1040 at the
    // origin has its centre at (959, 519), and a 300 by 200 window has its centre at (149, 99), so
    // the window moves to (810, 420).
    move(area.center() - rect().center());
  }
}

frmAbout::frmAbout(ui::Ui& ui, QWidget* parent) : QDialog(parent), ui_(ui) {
  setObjectName("frmAbout");
  setWindowTitle("About Sectorium");
  auto* icon = new QLabel(this);
  icon->setPixmap(icons::Application().pixmap(48, 48));
  lblTitle = MakeLabel("Sectorium", "lblTitle", 6, true, this);
  lblVersion = MakeLabel(VersionLabel(), "lblVersion", 0, false, this);
  // Stays null unless the contact block below creates the label.
  lblContact = nullptr;
  cmdOK = new QPushButton("OK", this);
  cmdOK->setObjectName("cmdOK");
  cmdOK->setDefault(true);
  cmdSysInfo = new QPushButton("&System Info...", this);
  cmdSysInfo->setObjectName("cmdSysInfo");

  auto* text = new QVBoxLayout;
  text->addWidget(lblTitle);
  text->addWidget(lblVersion);
  QString contact = SECTORIUM_CONTACT;
  if (!contact.isEmpty()) {
    // Both %1 markers take the address, as link target and as shown text.
    lblContact = new QLabel(QString("<a href=\"mailto:%1\">%1</a>").arg(contact), this);
    lblContact->setObjectName("lblContact");
    lblContact->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    // The label passes the href of the clicked link, which the desktop's mail handler opens.
    connect(lblContact, &QLabel::linkActivated, this,
            [](const QString& link) { QDesktopServices::openUrl(QUrl(link)); });
    text->addWidget(lblContact);
  }
  auto* top = new QHBoxLayout;
  top->addWidget(icon, 0, Qt::AlignTop);
  top->addLayout(text, 1);
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(cmdOK);
  buttons->addWidget(cmdSysInfo);
  buttons->addStretch();
  top->addLayout(buttons);
  setLayout(top);

  connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(cmdSysInfo, &QPushButton::clicked, this, &frmAbout::StartSysInfo);
}

void frmAbout::StartSysInfo() {
  // The desktops' own system information programs, in the order they are commonly found.
  for (const char* program : {"hardinfo", "kinfocenter", "gnome-system-monitor", "msinfo32"}) {
    QString path = QStandardPaths::findExecutable(program);
    // The first program that is both found and started ends the search; one found but failing to
    // start falls through to the next.
    if (!path.isEmpty() && QProcess::startDetached(path, {})) return;
  }
  // Reached only when no candidate could be found and started.
  ui_.Message("System Information Is Unavailable At This Time", std::string(kAppTitle));
}

}  // namespace sectorium
