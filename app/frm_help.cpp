/*
 * Shows the Markdown guide in a window with a hidden search row, names each heading with an
 * anchor, and maps windows to guide sections. HelpDesk keeps at most one guide window, rebuilding
 * it when it must belong to a different owner. HelpDesk also watches every key press in the
 * application so that F1 opens the section for the window it was pressed in. Load must run before
 * ShowSection, because the anchors ShowSection checks are built from the loaded text.
 */
#include "app/frm_help.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QVBoxLayout>
#include <utility>

#include "app/frm_view.h"
#include "app/host_path.h"
#include "app/show_failure.h"
#include "core/data_files.h"

namespace sectorium {

namespace {

// Looked up through DataFilePath each time the guide window is built.
constexpr const char* kGuideFile = "guide.md";

// The part of the guide for each window, by its name.
const std::pair<const char*, const char*> kWindowSections[] = {
    {"frmMain", "the-main-window"},
    {"frmTitle", "changing-files-and-discs"},
    {"frmBoot", "changing-files-and-discs"},
    {"frmAddr", "changing-files-and-discs"},
    {"frmFind", "viewer-windows"},
    {"frmMMB", "mmb-archives"},
    {"frmMmbBoot", "mmb-archives"},
    {"frmMmbTitle", "mmb-archives"},
    {"frmTeletext", "teletext-pages"},
    {"frmMode", "screen-pictures"},
    {"frmPalette", "screen-pictures"},
    {"frmRX", "receiving-and-sending-discs"},
    {"frmFirst", "putting-the-transfer-program-on-the-bbc"},
    {"frmCLI", "the-command-console"},
    {"frmTrace", "the-trace"},
};

// A viewer window's part, by its view kind.
const std::pair<const char*, const char*> kViewSections[] = {
    {"0", "text-and-hex"},
    {"1", "text-and-hex"},
    {"2", "basic-listings"},
    {"3", "catalogue-listings-and-the-free-space-map"},
    {"4", "catalogue-listings-and-the-free-space-map"},
    {"5", "catalogue-listings-and-the-free-space-map"},
    {"6", "disassembly"},
    {"7", "wordwise-documents"},
};

}  // namespace

// Keeps only letters, digits, '-' and '_', and turns each space into '-'. For example, "  Putting
// the Transfer Program on the BBC!" trims and lowers to "putting the transfer program on the
// bbc!", giving "putting-the-transfer-program-on-the-bbc". Two spaces in a row give two hyphens.
QString HeadingAnchor(const QString& heading) {
  QString anchor;
  for (const QChar c : heading.trimmed().toLower()) {
    if (c.isLetterOrNumber() || c == '-' || c == '_') {
      anchor += c;
    } else if (c == ' ') {
      anchor += '-';
    }
  }
  return anchor;
}

// A viewer is matched by its Tag against kViewSections, falling back to "viewer-windows" for any
// other tag. Other windows are matched by objectName, and an unlisted window or null gives an
// empty section, which ShowSection treats as the top.
QString HelpSectionFor(const QWidget* window) {
  if (window == nullptr) return {};
  if (const auto* view = qobject_cast<const frmView*>(window)) {
    for (const auto& [kind, section] : kViewSections) {
      if (view->Tag() == kind) return section;
    }
    return "viewer-windows";
  }
  for (const auto& [name, section] : kWindowSections) {
    if (window->objectName() == name) return section;
  }
  return {};
}

QStringList HelpSections() {
  // Seeds the fallback that HelpSectionFor returns for an unmatched viewer tag. removeDuplicates
  // then keeps the first of each repeated section.
  QStringList sections{"viewer-windows"};
  for (const auto& [name, section] : kWindowSections) sections << section;
  for (const auto& [kind, section] : kViewSections) sections << section;
  sections.removeDuplicates();
  return sections;
}

// ---- frmHelp ----

frmHelp::frmHelp(Settings& settings, QWidget* owner)
    : QWidget(owner, Qt::Window),
      placement_(settings, settings::kHelpLeft, settings::kHelpTop, settings::kHelpWidth,
                 settings::kHelpHeight) {
  setObjectName("frmHelp");
  // Closing destroys the window, and HelpDesk's QPointer to it then reads as null.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle("Sectorium Help");

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  fraSearch = new QWidget(this);
  fraSearch->setObjectName("fraSearch");
  auto* row = new QHBoxLayout(fraSearch);
  row->setContentsMargins(6, 6, 6, 6);
  row->addWidget(new QLabel("Search:", fraSearch));
  txtSearch = new QLineEdit(fraSearch);
  txtSearch->setObjectName("txtSearch");
  txtSearch->setClearButtonEnabled(true);
  row->addWidget(txtSearch, 1);
  auto* next = new QPushButton("Find &Next", fraSearch);
  next->setObjectName("cmdFindNext");
  row->addWidget(next);
  lblSearch = new QLabel(fraSearch);
  lblSearch->setObjectName("lblSearch");
  row->addWidget(lblSearch);
  // Stays hidden until ShowSearch or the Find key shows it.
  fraSearch->hide();
  layout->addWidget(fraSearch);

  txtGuide = new QTextBrowser(this);
  txtGuide->setObjectName("txtGuide");
  // Links to the web open in the desktop's browser; the guide's own links stay here.
  txtGuide->setOpenExternalLinks(true);
  layout->addWidget(txtGuide, 1);

  connect(txtSearch, &QLineEdit::returnPressed, this, &frmHelp::FindNext);
  connect(next, &QPushButton::clicked, this, &frmHelp::FindNext);
  // A stale "Not found" is cleared as soon as the search text changes.
  connect(txtSearch, &QLineEdit::textChanged, this, [this] { lblSearch->clear(); });

  placement_.Restore(*this);
}

frmHelp::~frmHelp() = default;

bool frmHelp::Load(const QString& path, QString* error) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    if (error) *error = file.errorString();
    return false;
  }
  // setMarkdown replaces the whole document, so NameHeadings must run after it; any anchors named
  // earlier would be gone.
  txtGuide->setMarkdown(QString::fromUtf8(file.readAll()));
  NameHeadings();
  return true;
}

void frmHelp::NameHeadings() {
  anchors_.clear();
  QTextDocument* document = txtGuide->document();
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
    // Blocks that are not headings, and headings with no text, get no anchor and take no place in
    // anchors_.
    if (block.blockFormat().headingLevel() == 0 || block.text().trimmed().isEmpty()) continue;
    // Repeated headings get "-1", "-2", ... as forges number them.
    const QString base = HeadingAnchor(block.text());
    QString anchor = base;
    // Three headings "Options" become "options", "options-1" and "options-2". The loop also steps
    // past a suffix that another heading already holds.
    for (int n = 1; anchors_.contains(anchor); ++n) anchor = base + "-" + QString::number(n);
    anchors_ << anchor;
    QTextCursor cursor(block);
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    QTextCharFormat format;
    format.setAnchor(true);
    format.setAnchorNames({anchor});
    // Merging adds the anchor to the heading's existing character formats instead of replacing
    // them.
    cursor.mergeCharFormat(format);
  }
}

void frmHelp::ShowSection(const QString& anchor) {
  // An unknown anchor scrolls to the top rather than leaving the view wherever it last was.
  if (anchor.isEmpty() || !anchors_.contains(anchor)) {
    txtGuide->moveCursor(QTextCursor::Start);
    txtGuide->verticalScrollBar()->setValue(0);
    return;
  }
  txtGuide->scrollToAnchor(anchor);
}

void frmHelp::ShowSearch() {
  fraSearch->show();
  txtSearch->setFocus();
  txtSearch->selectAll();
}

bool frmHelp::FindNext() {
  const QString text = txtSearch->text();
  lblSearch->clear();
  if (text.isEmpty()) return false;
  // find searches forward from the current caret and selects the match.
  if (txtGuide->find(text)) return true;
  // From the top once more, and the caret stays where it was when the guide lacks the text.
  const QTextCursor before = txtGuide->textCursor();
  txtGuide->moveCursor(QTextCursor::Start);
  if (txtGuide->find(text)) return true;
  txtGuide->setTextCursor(before);
  lblSearch->setText("Not found");
  return false;
}

void frmHelp::keyPressEvent(QKeyEvent* event) {
  // Find shows the row; Escape hides it only while it is visible, otherwise the key goes on to
  // QWidget.
  if (event->matches(QKeySequence::Find)) {
    ShowSearch();
  } else if (event->key() == Qt::Key_Escape && fraSearch->isVisible()) {
    fraSearch->hide();
    txtGuide->setFocus();
  } else if (event->matches(QKeySequence::FindNext)) {
    FindNext();
  } else {
    QWidget::keyPressEvent(event);
  }
}

void frmHelp::closeEvent(QCloseEvent* event) {
  // The placement is stored on every close, since each close destroys the window.
  placement_.Store(*this);
  event->accept();
}

// ---- HelpDesk ----

HelpDesk::HelpDesk(Settings& settings, ui::Ui& ui, QWidget& main_window)
    : QObject(&main_window), settings_(settings), ui_(ui), main_window_(main_window) {
  // Installed on the application, so every widget's key presses pass through eventFilter before
  // the widget sees them.
  qApp->installEventFilter(this);
}

frmHelp* HelpDesk::Open(const QString& section, bool search) {
  // Over a modal window the guide must belong to it, or the modal window would keep it from
  // being scrolled or searched.
  QWidget* owner = QApplication::activeModalWidget();
  if (owner == nullptr) owner = &main_window_;
  // A guide owned by the wrong window is closed, and so deleted, and a new one is built for the
  // right owner.
  if (window_ && window_->parentWidget() != owner) {
    window_->close();
    window_ = nullptr;
  }
  if (!window_) {
    auto* window = new frmHelp(settings_, owner);
    const QString path = FromHost(DataFilePath(kGuideFile));
    QString error;
    if (!window->Load(path, &error)) {
      // The window is deleted unshown and window_ stays null, so the next Open tries to read the
      // file again.
      delete window;
      ShowFailure(ui_, "Cannot open the user's guide " + ToHost(path), ToHost(error));
      return nullptr;
    }
    window_ = window;
  }
  window_->show();
  window_->raise();
  window_->activateWindow();
  // Runs after show so the scroll applies to a visible, laid-out document.
  window_->ShowSection(section);
  if (search) window_->ShowSearch();
  return window_;
}

bool HelpDesk::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
  if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_F1) return false;
  QWidget* window = static_cast<QWidget*>(watched)->window();
  // F1 inside the guide passes through untouched; F1 anywhere else is consumed once the guide
  // opens.
  if (window == window_) return false;
  Open(HelpSectionFor(window));
  return true;
}

}  // namespace sectorium
