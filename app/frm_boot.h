// "Set Boot Attributes": chooses a boot option for the current drive, starting from its present
// one. The command that opened it applies the option.
#pragma once

#include <QDialog>

class QPushButton;
class QRadioButton;

namespace sectorium {

class frmBoot : public QDialog {
  Q_OBJECT
 public:
  frmBoot(int option, QWidget* parent = nullptr);

  // 0 off, 1 load, 2 run, 3 exec, as chosen; meaningful once OK was pressed.
  int Option() const;

  QRadioButton* optOff;
  QRadioButton* optLoad;
  QRadioButton* optRun;
  QRadioButton* optExec;
  QPushButton* cmdOK;
  QPushButton* cmdCancel;
};

}  // namespace sectorium
