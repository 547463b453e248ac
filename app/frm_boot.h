// "Set Boot Attributes": chooses the boot option of the current drive.
#pragma once

#include <QDialog>

#include "core/disc.h"

class QPushButton;
class QRadioButton;

namespace sectorium {

class frmBoot : public QDialog {
  Q_OBJECT
 public:
  frmBoot(Disc& disc, int drive, QWidget* parent = nullptr);

  QRadioButton* optOff;
  QRadioButton* optLoad;
  QRadioButton* optRun;
  QRadioButton* optExec;
  QPushButton* cmdOK;
  QPushButton* cmdCancel;

 private:
  void OnOK();

  Disc& disc_;
  int drive_;
};

}  // namespace sectorium
