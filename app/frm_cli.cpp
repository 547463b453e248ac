/*
 * Builds the console window: an output TextPane above a command line of fixed height, with a menu
 * bar made of the pane's File menu plus an Edit menu, and a stored placement. Enter hands the line
 * to console_, which calls back AppendOutput and ShowMessage through ConsoleUi while the command
 * runs. running_, closing_ and result_pending_ together let a close asked for mid-command wait
 * until RunCommand returns. The geometry is stored only when the window really closes.
 */
#include "app/frm_cli.h"

#include <QLineEdit>
#include <QMenuBar>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextDocument>
#include <QVBoxLayout>

namespace sectorium {

namespace {

// The command box's height: 375 twips.
constexpr int kCommandBoxTwips = 375;
// Name offered by the File menu and by SaveFileCommand when the pane's text is saved.
constexpr char kSaveName[] = "oscli.txt";

}  // namespace

frmCLI::frmCLI(Settings& settings, ui::Ui& ui, viewers::SearchState& search,
               serial::SerialLink& link, QWidget* owner)
    : QDialog(owner),
      ui_(ui),
      link_(link),
      console_(link, *this),
      placement_(settings, settings::kCLILeft, settings::kCLITop, settings::kCLIWidth,
                 settings::kCLIHeight) {
  setObjectName("frmCLI");
  setWindowTitle("* Commands");
  setSizeGripEnabled(true);

  // The console's Find Next goes on from the last match, wherever the caret is.
  rtbCLI = new TextPane(ui_, search, /*follow_caret=*/false, this);
  rtbCLI->setObjectName("rtbCLI");
  // Tab never moves into the pane, so the keyboard stays with the command box unless the pane is
  // clicked.
  rtbCLI->setFocusPolicy(Qt::ClickFocus);
  txtCmd = new QLineEdit(this);
  txtCmd->setObjectName("txtCmd");
  // Twips are 1/1440 inch, so at 96 dpi the 375 twips come to about 375 * 96 / 1440 = 25 pixels.
  txtCmd->setFixedHeight(TwipsToPixels(kCommandBoxTwips, ScreenDpi()));

  menuBar = new QMenuBar(this);
  menuBar->setObjectName("menuBar");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->setMenuBar(menuBar);
  layout->addWidget(rtbCLI);
  layout->addWidget(txtCmd);
  BuildMenus();

  connect(txtCmd, &QLineEdit::returnPressed, this, &frmCLI::RunCommand);
  placement_.Restore(*this);
  txtCmd->setFocus();
}

frmCLI::~frmCLI() = default;

void frmCLI::BuildMenus() {
  // The pane builds the File menu and returns its actions; the lambda supplies the default name
  // for saving.
  const TextPane::FileMenu file =
      rtbCLI->AddFileMenu(*menuBar, *this, [] { return std::string(kSaveName); });
  mnuFileSave = file.save;
  mnuFilePrint = file.print;
  mnuFileClose = file.close;

  QMenu* edit = menuBar->addMenu("&Edit");
  edit->setObjectName("mnuEdit");
  mnuEditFind = edit->addAction("&Find...", this, &frmCLI::FindCommand);
  mnuEditFind->setObjectName("mnuEditFind");
  mnuEditFind->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
  mnuEditFindNext = edit->addAction("Find &Next", this, &frmCLI::FindNextCommand);
  mnuEditFindNext->setObjectName("mnuEditFindNext");
  mnuEditFindNext->setShortcut(QKeySequence(Qt::Key_F3));
  edit->addSeparator();
  mnuEditCopy = edit->addAction("&Copy", this, &frmCLI::CopyCommand);
  mnuEditCopy->setObjectName("mnuEditCopy");
  mnuEditSelectAll = edit->addAction("Select &All", this, &frmCLI::SelectAllCommand);
  mnuEditSelectAll->setObjectName("mnuEditSelectAll");
}

void frmCLI::RunCommand() {
  // Events run while the BBC answers; a second Enter meanwhile is not a second command.
  if (running_) return;
  running_ = true;
  // Blocks here until the console returns, while events keep running; output arrives meanwhile
  // through AppendOutput.
  const serial::ConsoleResult result = console_.RunCommand(txtCmd->text().toStdString());
  running_ = false;
  // The box is cleared only when the command finished normally, so a line that failed or was
  // stopped stays to be edited or tried again.
  if (result.outcome == serial::ConsoleResult::Outcome::kDone) txtCmd->clear();
  rtbCLI->moveCursor(QTextCursor::End);
  // A close asked for during the command was put off by done(); it is carried out now with the
  // result it was given.
  if (closing_) {
    closing_ = false;
    done(result_pending_);
  }
}

void frmCLI::AppendOutput(const std::string& text) {
  // Writes at the document's end with a cursor of its own, so a selection or caret the user placed
  // does not decide where output lands. The pane's caret then moves there to keep the newest
  // output in view.
  QTextCursor end(rtbCLI->document());
  end.movePosition(QTextCursor::End);
  end.insertText(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
  rtbCLI->setTextCursor(end);
  rtbCLI->ensureCursorVisible();
}

void frmCLI::ShowMessage(const std::string& text, const std::string& title) {
  ui_.Message(text, title, ui::Buttons::kOk, ui::Icon::kNone);
}

void frmCLI::done(int result) {
  // While a command runs, closing only sets abort_transfer and remembers the result; RunCommand
  // calls done again once the console returns.
  if (running_) {
    // The command stops after its current burst; the window closes then.
    link_.state().abort_transfer = true;
    closing_ = true;
    result_pending_ = result;
    return;
  }
  // A minimized window's geometry is not stored, so the next opening uses the last normal
  // placement.
  if (!isMinimized()) placement_.Store(*this);
  QDialog::done(result);
}

void frmCLI::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  txtCmd->setFocus();
}

void frmCLI::FindCommand() { rtbCLI->Find(); }

void frmCLI::FindNextCommand() { rtbCLI->FindNext(); }

void frmCLI::CopyCommand() { rtbCLI->Copy(); }

void frmCLI::SelectAllCommand() { rtbCLI->SelectAllText(); }

void frmCLI::SaveFileCommand() { rtbCLI->Save(kSaveName); }

void frmCLI::PrintFileCommand() { rtbCLI->Print(); }

}  // namespace sectorium
