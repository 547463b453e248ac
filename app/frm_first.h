// frmFirst: "Send Basic Program". Tells the user how to switch the BBC's keyboard input to the
// serial port, and on Go types the far end's program into it with a progress bar; Cancel
// stops a sending after the current line (the closing lines still go) or closes the window.
#pragma once

#include <QDialog>
#include <string>

#include "serial/bootstrap.h"
#include "serial/link.h"
#include "ui/ui.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace sectorium {

class frmFirst : public QDialog, private serial::BootstrapUi {
  Q_OBJECT
 public:
  // `program` is the path of the program to type (the data folder's dfsxfer.bas).
  frmFirst(serial::SerialLink& link, std::string program, ui::Ui& ui, QWidget* owner = nullptr);
  ~frmFirst() override;

  // Go: sends, then closes the window.
  void GoCommand();
  // Cancel: closes an idle window; during a sending asks it to stop.
  void CancelCommand();
  bool Sending() const { return sending_; }
  serial::BootstrapResult LastResult() const { return result_; }

  QLabel* lblInstructions[7];
  QPushButton* cmdGo;
  QPushButton* cmdCancel;
  QProgressBar* pb;

 protected:
  void reject() override;

 private:
  void ShowProgress(int percent) override;
  void ShowMessage(const std::string& text, const std::string& title) override;

  serial::SerialLink& link_;
  std::string program_;
  ui::Ui& ui_;
  // The window's own busy marker, so that an idle window leaves AbortTransfer alone.
  bool sending_ = false;
  serial::BootstrapResult result_ = serial::BootstrapResult::kRefused;
};

}  // namespace sectorium
