// "Set Disc Title": edits the title of the current drive.
#pragma once

#include <QDialog>

#include "core/disc.h"

class QLineEdit;
class QPushButton;

namespace sectorium {

class frmTitle : public QDialog {
  Q_OBJECT
 public:
  frmTitle(Disc& disc, int drive, Notifier& notifier, QWidget* parent = nullptr);

  // True once OK has stored a title.
  bool changed() const { return changed_; }

  QLineEdit* txtTitle;
  QPushButton* cmdOK;
  QPushButton* cmdCancel;

 private:
  void OnOK();

  Disc& disc_;
  int drive_;
  Notifier& notifier_;
  bool changed_ = false;
};

}  // namespace sectorium
