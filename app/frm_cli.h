// frmCLI: "* Commands", the command console. Each line typed in txtCmd is run on the BBC as a
// "*" command through the far end's program; what the BBC sends back is appended to rtbCLI,
// which offers Find, Copy, Select All, Save and Print like the viewer window.
#pragma once

#include <QDialog>
#include <string>

#include "app/settings.h"
#include "app/text_pane.h"
#include "serial/console.h"
#include "serial/link.h"
#include "ui/ui.h"
#include "viewers/text_window.h"

class QAction;
class QLineEdit;
class QMenuBar;

namespace sectorium {

class frmCLI : public QDialog, private serial::ConsoleUi {
  Q_OBJECT
 public:
  // `search` is the program's one SearchText/FindConfirmed.
  frmCLI(Settings& settings, ui::Ui& ui, viewers::SearchState& search, serial::SerialLink& link,
         QWidget* owner = nullptr);
  ~frmCLI() override;

  // Enter in txtCmd: runs "*" and the box's text on the BBC.
  void RunCommand();
  bool Running() const { return running_; }

  // Menu commands.
  void FindCommand();
  void FindNextCommand();
  void CopyCommand();
  void SelectAllCommand();
  void SaveFileCommand();
  void PrintFileCommand();

  int FoundAt() const { return rtbCLI->FoundAt(); }
  // The pane's text, lines separated by LF.
  QString PaneText() const { return rtbCLI->Text(); }
  // Tests shorten the wait for more output after each burst.
  void SetBurstWait(int ms) { console_.set_burst_wait_ms(ms); }

  QMenuBar* menuBar;
  TextPane* rtbCLI;
  QLineEdit* txtCmd;
  QAction* mnuFileSave;
  QAction* mnuFilePrint;
  QAction* mnuFileClose;
  QAction* mnuEditFind;
  QAction* mnuEditFindNext;
  QAction* mnuEditCopy;
  QAction* mnuEditSelectAll;

 public slots:
  void done(int result) override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void BuildMenus();
  void AppendOutput(const std::string& text) override;
  void ShowMessage(const std::string& text, const std::string& title) override;

  ui::Ui& ui_;
  serial::SerialLink& link_;
  serial::Console console_;
  WindowPlacement placement_;
  bool running_ = false;
  bool closing_ = false;
  int result_pending_ = Rejected;
};

}  // namespace sectorium
