#include "app/frm_cli.h"

#include <QFontDatabase>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextDocument>
#include <QVBoxLayout>

#include "app/text_pane.h"

namespace sectorium {

namespace {

// The command box's height: 375 twips.
constexpr int kCommandBoxTwips = 375;

QFont PaneFont() {
  QFont font = QFontDatabase::hasFamily("Courier New")
                   ? QFont("Courier New")
                   : QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPointSize(10);
  font.setStyleHint(QFont::TypeWriter);
  return font;
}

}  // namespace

frmCLI::frmCLI(Settings& settings, ui::Ui& ui, viewers::SearchState& search,
               serial::SerialLink& link, QWidget* owner)
    : QDialog(owner),
      ui_(ui),
      search_(search),
      link_(link),
      console_(link, *this),
      placement_(settings, settings::kCLILeft, settings::kCLITop, settings::kCLIWidth,
                 settings::kCLIHeight) {
  setObjectName("frmCLI");
  setWindowTitle("* Commands");
  setSizeGripEnabled(true);

  rtbCLI = new QPlainTextEdit(this);
  rtbCLI->setObjectName("rtbCLI");
  rtbCLI->setReadOnly(true);
  rtbCLI->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  rtbCLI->setLineWrapMode(QPlainTextEdit::NoWrap);
  rtbCLI->setUndoRedoEnabled(false);
  rtbCLI->setFont(PaneFont());
  rtbCLI->setFocusPolicy(Qt::ClickFocus);
  txtCmd = new QLineEdit(this);
  txtCmd->setObjectName("txtCmd");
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
  QMenu* file = menuBar->addMenu("&File");
  file->setObjectName("mnuFile");
  mnuFileSave = file->addAction("&Save File...", this, &frmCLI::SaveFileCommand);
  mnuFileSave->setObjectName("mnuFileSave");
  mnuFilePrint = file->addAction("&Print File", this, &frmCLI::PrintFileCommand);
  mnuFilePrint->setObjectName("mnuFilePrint");
  mnuFileClose = file->addAction("&Close", this, &QWidget::close);
  mnuFileClose->setObjectName("mnuFileClose");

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
  const serial::ConsoleResult result = console_.RunCommand(txtCmd->text().toStdString());
  running_ = false;
  if (result.outcome == serial::ConsoleResult::Outcome::kDone) txtCmd->clear();
  rtbCLI->moveCursor(QTextCursor::End);
  if (closing_) {
    closing_ = false;
    done(result_pending_);
  }
}

void frmCLI::AppendOutput(const std::string& text) {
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
  if (running_) {
    // The command stops after its current burst; the window closes then.
    link_.state().abort_transfer = true;
    closing_ = true;
    result_pending_ = result;
    return;
  }
  if (!isMinimized()) placement_.Store(*this);
  QDialog::done(result);
}

void frmCLI::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  txtCmd->setFocus();
}

QString frmCLI::PaneText() const {
  QString text = rtbCLI->document()->toRawText();
  text.replace(QChar::ParagraphSeparator, u'\n');
  return text;
}

void frmCLI::SelectRange(int start, int length) {
  QTextCursor cursor(rtbCLI->document());
  cursor.setPosition(start);
  cursor.setPosition(start + length, QTextCursor::KeepAnchor);
  rtbCLI->setTextCursor(cursor);
  rtbCLI->ensureCursorVisible();
}

// The console's Find Next goes on from the last match, wherever the caret is.
void frmCLI::FindCommand() {
  FindInPane(ui_, this, PaneText(), search_, finder_,
             [this](int start, int length) { SelectRange(start, length); });
}

void frmCLI::FindNextCommand() {
  FindNextInPane(PaneText(), search_, finder_,
                 [this](int start, int length) { SelectRange(start, length); });
}

void frmCLI::CopyCommand() { CopyPaneSelection(ui_, *rtbCLI); }

void frmCLI::SelectAllCommand() {
  SelectRange(0, static_cast<int>(rtbCLI->document()->characterCount() - 1));
}

void frmCLI::SaveFileCommand() { SavePaneText(ui_, PaneText(), "oscli.txt"); }

void frmCLI::PrintFileCommand() { PrintPaneText(ui_, *rtbCLI, PaneText()); }

}  // namespace sectorium
