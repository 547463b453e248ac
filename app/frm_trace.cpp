#include "app/frm_trace.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QVBoxLayout>

namespace sectorium {

namespace {
QFont TraceFont() {
  QFont font("Courier New");
  if (!QFontInfo(font).exactMatch()) font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  return font;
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
  QTextCursor cursor(txtTrace->document());
  // characterCount counts the closing paragraph mark too.
  if (static_cast<size_t>(txtTrace->document()->characterCount() - 1) > serial::kTraceTextLimit) {
    cursor.movePosition(QTextCursor::Start);
    cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor,
                        static_cast<int>(serial::kTraceTextTrim));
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
