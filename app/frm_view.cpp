#include "app/frm_view.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QMenuBar>
#include <QScrollBar>

#include "app/shortcuts.h"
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

  // Find Next goes on from wherever the user puts the caret.
  rtbView = new TextPane(ui_, search_, /*follow_caret=*/true, this);
  rtbView->setObjectName("rtbView");
  setCentralWidget(rtbView);

  BuildMenus();
  placement_.Restore(*this);
  stop_requested_ = false;
}

frmView::~frmView() = default;

void frmView::BuildMenus() {
  const TextPane::FileMenu file =
      rtbView->AddFileMenu(*menuBar(), *this, [this] { return SaveName(); });
  mnuFileSave = file.save;
  mnuFilePrint = file.print;
  mnuFileClose = file.close;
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
  rtbView->SelectRange(0, 0);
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
  rtbView->AppendAtEnd(pending_, pending_format_);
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

void frmView::FindCommand() { rtbView->Find(); }

void frmView::FindNextCommand() { rtbView->FindNext(); }

void frmView::CopyCommand() { rtbView->Copy(); }

void frmView::SelectAllCommand() { rtbView->SelectAllText(); }

std::string frmView::SaveName() const {
  // A DFS name may hold "/", which the dialog would take for a folder.
  return (file_name_.empty() ? "" : MapHostName(file_name_)) + ".txt";
}

void frmView::SaveFileCommand() { rtbView->Save(SaveName()); }

void frmView::PrintFileCommand() { rtbView->Print(); }

}  // namespace sectorium
