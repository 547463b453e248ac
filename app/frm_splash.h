// The splash window shown while the program starts, and the about box.
#pragma once

#include <QDialog>
#include <QWidget>

class QLabel;
class QPushButton;

namespace sectorium {

namespace ui {
class Ui;
}

// "Version 2.2.0".
QString VersionLabel();
// The line naming the platforms the program runs on.
QString PlatformLine();

class frmSplash : public QWidget {
  Q_OBJECT
 public:
  frmSplash();
  QLabel* lblProductName;
  QLabel* lblPlatform;
  QLabel* lblVersion;
};

class frmAbout : public QDialog {
  Q_OBJECT
 public:
  frmAbout(ui::Ui& ui, QWidget* parent);
  QLabel* lblTitle;
  QLabel* lblVersion;
  QLabel* lblContact;  // only when the build names a contact address
  QPushButton* cmdOK;
  QPushButton* cmdSysInfo;

 private:
  void StartSysInfo();
  ui::Ui& ui_;
};

}  // namespace sectorium
