// The transfer progress window: a heading, a line, a progress bar and Abort. Used by disc
// transfers and by DSD splitting; the owner passes the abort flag it polls.
#pragma once

#include <QWidget>

#include "app/settings.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace sectorium {

class frmRX : public QWidget {
  Q_OBJECT
 public:
  // Opening the window clears `abort_transfer`; Abort sets it and closes the window, and so
  // does closing the window by hand, so that a transfer can always be stopped.
  frmRX(Settings& settings, bool& abort_transfer, QWidget* owner);
  ~frmRX() override;

  // Closes the window at the end of the work, without aborting it.
  void Finish();

  QLabel* lblTtl;
  QLabel* lblRX;
  QProgressBar* pb;
  QPushButton* cmdAbort;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  bool& abort_transfer_;
  WindowPlacement placement_;
  bool finishing_ = false;
};

}  // namespace sectorium
