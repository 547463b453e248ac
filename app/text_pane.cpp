/*
 * Builds a read-only, non-wrapping text pane. Output is added through a separate end cursor, so
 * the user's caret stays where it is. moving_caret_ marks caret moves made by the program, so with
 * follow_caret only the user's moves reach the TextFinder. Find and Find Next search Text() as
 * UTF-16 and select the match, and Save and Print also work from Text().
 */
#include "app/text_pane.h"

#include <QFontDatabase>
#include <QMenuBar>
#include <QTextDocument>
#include <utility>

#include "app/frm_find.h"
#include "app/show_failure.h"
#include "core/disc.h"

namespace sectorium {

namespace {

// Courier New when installed, else the system's fixed font; 10 points either way.
QFont PaneFont() {
  QFont font = QFontDatabase::hasFamily("Courier New")
                   ? QFont("Courier New")
                   : QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPointSize(10);
  font.setStyleHint(QFont::TypeWriter);
  return font;
}

}  // namespace

TextPane::TextPane(ui::Ui& ui, viewers::SearchState& search, bool follow_caret, QWidget* parent)
    : QPlainTextEdit(parent), ui_(ui), search_(search), follow_caret_(follow_caret) {
  setReadOnly(true);
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setUndoRedoEnabled(false);
  setFont(PaneFont());
  // A cursor of its own at the end of the document, apart from the visible caret.
  end_ = QTextCursor(document());
  if (follow_caret_) {
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] {
      // The finder continues from the start of the user's selection.
      if (!moving_caret_) finder_.CaretMoved(textCursor().selectionStart());
    });
  }
}

QString TextPane::Text() const {
  // toPlainText would turn a no-break space (byte 0xA0 of a file) into a space.
  QString text = document()->toRawText();
  // QTextDocument separates blocks with U+2029; each becomes LF.
  text.replace(QChar::ParagraphSeparator, u'\n');
  return text;
}

void TextPane::AppendAtEnd(const QString& text, const QTextCharFormat& format) {
  // Inserting text can move the visible caret and emit cursorPositionChanged; the flag keeps that
  // from counting as a user move.
  moving_caret_ = true;
  end_.movePosition(QTextCursor::End);
  end_.insertText(text, format);
  moving_caret_ = false;
}

void TextPane::SelectRange(int start, int length) {
  QTextCursor cursor(document());
  cursor.setPosition(start);
  cursor.setPosition(start + length, QTextCursor::KeepAnchor);
  moving_caret_ = true;
  setTextCursor(cursor);
  moving_caret_ = false;
  ensureCursorVisible();
}

void TextPane::Find() {
  frmFind dialog(search_, window());
  ui_.RunDialog(dialog);
  // Searches whatever text the pane holds after the dialog closes. Any outcome other than found or
  // not found leaves the selection alone.
  switch (finder_.Find(Text().toStdU16String(), search_)) {
    case viewers::TextFinder::Outcome::kFound:
      // The selection spans exactly the search text's length from the match.
      SelectRange(finder_.found_at(), static_cast<int>(search_.search_text.size()));
      break;
    case viewers::TextFinder::Outcome::kNotFound:
      ui_.Message("Text Not Found", std::string(kAppTitle), ui::Buttons::kOk);
      break;
    default:
      break;
  }
}

void TextPane::FindNext() {
  if (finder_.FindNext(Text().toStdU16String(), search_) == viewers::TextFinder::Outcome::kFound) {
    SelectRange(finder_.found_at(), static_cast<int>(search_.search_text.size()));
  }
}

void TextPane::Copy() {
  QString selected = textCursor().selectedText();
  // selectedText also uses U+2029 between lines.
  selected.replace(QChar::ParagraphSeparator, u'\n');
  ui_.SetClipboardText(selected.toStdString());
}

void TextPane::SelectAllText() {
  // characterCount includes the final block separator, so "AB" gives 3 and the selection covers 0
  // to 2.
  SelectRange(0, static_cast<int>(document()->characterCount() - 1));
  // SelectRange suppressed the caret notification, so the finder is reset to the start here.
  if (follow_caret_) finder_.CaretMoved(0);
}

void TextPane::Save(const std::string& initial_name) {
  ui::FileDialog dialog;
  dialog.title = "Save File As";
  dialog.filter = "Save File (*.TXT)|*.txt|All Files (*.*)|*.*";
  dialog.initial_name = initial_name;
  const std::string path = ui_.SaveFileName(dialog);
  // An empty path means the user cancelled the dialog.
  if (path.empty()) return;
  std::string error;
  if (!viewers::SaveText(path, Text().toStdU16String(), &error)) {
    ShowFailure(ui_, error);
  }
}

void TextPane::Print() {
  // A separate document, so printing leaves the pane's own text and formatting alone.
  QTextDocument printed;
  printed.setDefaultFont(font());
  printed.setPlainText(Text());
  ui_.PrintDocument(printed);
}

TextPane::FileMenu TextPane::AddFileMenu(QMenuBar& bar, QWidget& window,
                                         std::function<std::string()> initial_name) {
  QMenu* file = bar.addMenu("&File");
  file->setObjectName("mnuFile");
  FileMenu actions;
  actions.save = file->addAction("&Save File...", this,
                                 [this, name = std::move(initial_name)] { Save(name()); });
  actions.save->setObjectName("mnuFileSave");
  actions.print = file->addAction("&Print File", this, &TextPane::Print);
  actions.print->setObjectName("mnuFilePrint");
  actions.close = file->addAction("&Close", &window, &QWidget::close);
  actions.close->setObjectName("mnuFileClose");
  return actions;
}

}  // namespace sectorium
