#include "app/frm_trace.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

namespace sectorium {

namespace {
QFont TraceFont() {
  QFont font("Courier New");
  if (!QFontInfo(font).exactMatch()) font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  return font;
}

// The pane keeps one break between lines where the trace text and its log have CR LF; the limit
// and the cut count the text as the log has it, so each break counts twice.
size_t TraceLength(const QTextDocument& document) {
  return static_cast<size_t>(document.characterCount() - 1 + document.blockCount() - 1);
}

// Where the first `count` characters of the text, counted that way, end in the pane. A cut
// that falls between the CR and the LF takes the whole break.
int PanePosition(const QTextDocument& document, size_t count) {
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    const size_t length = static_cast<size_t>(block.length() - 1);
    if (count <= length) return block.position() + static_cast<int>(count);
    count -= length;
    if (!block.next().isValid()) break;
    if (count <= 2) return block.next().position();
    count -= 2;
  }
  return document.characterCount() - 1;
}
}  // namespace

frmTrace::frmTrace(Settings& settings)
    : QWidget(nullptr, Qt::Window),
      placement_(settings, settings::kTraceLeft, settings::kTraceTop, settings::kTraceWidth,
                 settings::kTraceHeight) {
  setObjectName("frmTrace");
  setWindowTitle("Trace");
  txtTrace = new QPlainTextEdit(this);
  txtTrace->setObjectName("txtTrace");
  // The record is the program's to write; the user may select and copy but not type.
  txtTrace->setReadOnly(true);
  txtTrace->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  txtTrace->setFont(TraceFont());
  txtTrace->setLineWrapMode(QPlainTextEdit::NoWrap);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(txtTrace);
  placement_.Restore(*this);
}

frmTrace::~frmTrace() = default;

void frmTrace::AppendText(const std::string& text) {
  QTextDocument* document = txtTrace->document();
  QTextCursor cursor(document);
  if (TraceLength(*document) > serial::kTraceTextLimit) {
    cursor.setPosition(PanePosition(*document, serial::kTraceTextTrim), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
  }
  // Line ends arrive as CR LF; the pane breaks lines on LF alone.
  QString shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  shown.remove(QLatin1Char('\r'));
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(shown);
  txtTrace->setTextCursor(cursor);
  txtTrace->ensureCursorVisible();
}

void frmTrace::closeEvent(QCloseEvent* event) {
  placement_.Store(*this);
  QWidget::closeEvent(event);
  emit Closed();
}

}  // namespace sectorium
