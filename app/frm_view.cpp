#include "app/frm_view.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextDocument>

#include "app/shortcuts.h"
#include "app/text_pane.h"
#include "core/host_files.h"
#include "viewers/code_page.h"
#include "viewers/render_kind.h"

namespace sectorium {

namespace {

// How often a rendering lets the program answer the user: often enough to feel immediate,
// seldom enough that a listing of a whole disc side fills in well under a second.
constexpr qint64 kEventIntervalMs = 40;

QString FromCodePage(std::string_view text) {
  QString out;
  out.reserve(static_cast<qsizetype>(text.size()));
  for (char c : text) {
    auto code = static_cast<unsigned char>(c);
    out.append(code == '\r' ? QChar(u'\n') : QChar(viewers::CodePageToChar(code)));
  }
  return out;
}

QFont PaneFont() {
  QFont font = QFontDatabase::hasFamily("Courier New")
                   ? QFont("Courier New")
                   : QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPointSize(10);
  font.setStyleHint(QFont::TypeWriter);
  return font;
}

}  // namespace

frmView::frmView(Settings& settings, ui::Ui& ui, viewers::SearchState& search,
                 viewers::TextAttributes& attributes, QWidget* owner)
    : QMainWindow(owner),
      ui_(ui),
      search_(search),
      attributes_(attributes),
      placement_(settings, settings::kViewLeft, settings::kViewTop, settings::kViewWidth,
                 settings::kViewHeight) {
  setObjectName("frmView");
  setWindowTitle("View File");

  rtbView = new QPlainTextEdit(this);
  rtbView->setObjectName("rtbView");
  rtbView->setReadOnly(true);
  rtbView->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  rtbView->setLineWrapMode(QPlainTextEdit::NoWrap);
  rtbView->setUndoRedoEnabled(false);
  rtbView->setFont(PaneFont());
  setCentralWidget(rtbView);
  end_ = QTextCursor(rtbView->document());

  // Find Next goes on from wherever the user puts the caret.
  connect(rtbView, &QPlainTextEdit::cursorPositionChanged, this, [this] {
    if (!moving_caret_) finder_.CaretMoved(rtbView->textCursor().selectionStart());
  });

  BuildMenus();
  placement_.Restore(*this);
  stop_requested_ = false;
}

frmView::~frmView() = default;

void frmView::BuildMenus() {
  QMenu* file = menuBar()->addMenu("&File");
  file->setObjectName("mnuFile");
  mnuFileSave = file->addAction("&Save File...", this, &frmView::SaveFileCommand);
  mnuFileSave->setObjectName("mnuFileSave");
  mnuFilePrint = file->addAction("&Print File", this, &frmView::PrintFileCommand);
  mnuFilePrint->setObjectName("mnuFilePrint");
  mnuFileClose = file->addAction("&Close", this, &QWidget::close);
  mnuFileClose->setObjectName("mnuFileClose");
  mnuFileClose->setShortcuts(StandardKeys(QKeySequence::Close, Qt::CTRL | Qt::Key_W));

  QMenu* edit = menuBar()->addMenu("&Edit");
  edit->setObjectName("mnuEdit");
  mnuEditFind = edit->addAction("&Find...", this, &frmView::FindCommand);
  mnuEditFind->setObjectName("mnuEditFind");
  mnuEditFind->setShortcut(QKeySequence::Find);
  mnuEditFindNext = edit->addAction("Find &Next", this, &frmView::FindNextCommand);
  mnuEditFindNext->setObjectName("mnuEditFindNext");
  mnuEditFindNext->setShortcut(QKeySequence(Qt::Key_F3));
  edit->addSeparator();
  mnuEditCopy = edit->addAction("&Copy", this, &frmView::CopyCommand);
  mnuEditCopy->setObjectName("mnuEditCopy");
  mnuEditCopy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
  mnuEditSelectAll = edit->addAction("Select &All", this, &frmView::SelectAllCommand);
  mnuEditSelectAll->setObjectName("mnuEditSelectAll");
  mnuEditSelectAll->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
}

void frmView::Show_File(const Disc& disc, int drive,
                        const std::optional<viewers::FileSource>& file) {
  rendering_ = true;
  viewers::RenderKind(tag_.toStdString(), disc, drive, file, *this);
  FlushPending();
  rendering_ = false;
  SelectRange(0, 0);
  rtbView->verticalScrollBar()->setValue(0);
  rtbView->viewport()->update();
  if (closed_) deleteLater();
}

void frmView::ShowData(std::string_view data) {
  QTextCharFormat format;
  format.setFontUnderline(attributes_.underline_on);
  format.setFontWeight(attributes_.bold_on ? QFont::Bold : QFont::Normal);
  if (!pending_.isEmpty() && format != pending_format_) FlushPending();
  pending_format_ = format;
  pending_ += FromCodePage(data);
  // The window repaints, scrolls and takes menu commands and close requests here. Appending
  // and repainting a line at a time would take minutes for a large file, so the text goes in
  // a batch at a time, every few hundredths of a second.
  if (data.size() > 1 &&
      (!since_events_.isValid() || since_events_.elapsed() >= kEventIntervalMs)) {
    FlushPending();
    QCoreApplication::processEvents();
    since_events_.start();
  }
}

void frmView::FlushPending() {
  if (pending_.isEmpty()) return;
  // Always at the end, even when the user has clicked somewhere in the text meanwhile.
  moving_caret_ = true;
  end_.movePosition(QTextCursor::End);
  end_.insertText(pending_, pending_format_);
  moving_caret_ = false;
  pending_.clear();
}

void frmView::SetCaption(const std::string& caption) {
  setWindowTitle(QString::fromStdU16String(viewers::CodePageToUtf16(caption)));
}

void frmView::ShowMessage(const std::string& text) {
  FlushPending();  // the text so far shows behind the message
  ui_.Message(viewers::CodePageToUtf8(text), std::string(kAppTitle), ui::Buttons::kOk);
}

void frmView::Widen(int twips) { resize(width() + TwipsToPixels(twips, ScreenDpi()), height()); }

void frmView::CloseView() {
  if (!closed_) close();
}

void frmView::closeEvent(QCloseEvent* event) {
  // During a rendering the first request only asks the renderer to stop; it closes the
  // window itself when it has.
  if (!stop_requested_) {
    stop_requested_ = true;
    event->ignore();
    return;
  }
  placement_.Store(*this);
  closed_ = true;
  event->accept();
  if (!rendering_) deleteLater();
}

QString frmView::PaneText() const {
  // toPlainText would turn a no-break space (byte 0xA0 of a file) into a space.
  QString text = rtbView->document()->toRawText();
  text.replace(QChar::ParagraphSeparator, u'\n');
  return text;
}

void frmView::SelectRange(int start, int length) {
  QTextCursor cursor(rtbView->document());
  cursor.setPosition(start);
  cursor.setPosition(start + length, QTextCursor::KeepAnchor);
  moving_caret_ = true;
  rtbView->setTextCursor(cursor);
  moving_caret_ = false;
  rtbView->ensureCursorVisible();
}

void frmView::FindCommand() {
  FindInPane(ui_, this, PaneText(), search_, finder_,
             [this](int start, int length) { SelectRange(start, length); });
}

void frmView::FindNextCommand() {
  FindNextInPane(PaneText(), search_, finder_,
                 [this](int start, int length) { SelectRange(start, length); });
}

void frmView::CopyCommand() { CopyPaneSelection(ui_, *rtbView); }

void frmView::SelectAllCommand() {
  SelectRange(0, static_cast<int>(rtbView->document()->characterCount() - 1));
  finder_.CaretMoved(0);
}

void frmView::SaveFileCommand() {
  // A DFS name may hold "/", which the dialog would take for a folder.
  SavePaneText(ui_, PaneText(), (file_name_.empty() ? "" : MapHostName(file_name_)) + ".txt");
}

void frmView::PrintFileCommand() { PrintPaneText(ui_, *rtbView, PaneText()); }

}  // namespace sectorium
