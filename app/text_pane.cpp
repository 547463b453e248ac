#include "app/text_pane.h"

#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>

#include "app/frm_find.h"
#include "app/show_failure.h"
#include "core/disc.h"

namespace sectorium {

void FindInPane(ui::Ui& ui, QWidget* parent, const QString& text, viewers::SearchState& search,
                viewers::TextFinder& finder, const SelectMatch& select) {
  frmFind dialog(search, parent);
  ui.RunDialog(dialog);
  switch (finder.Find(text.toStdU16String(), search)) {
    case viewers::TextFinder::Outcome::kFound:
      select(finder.found_at(), static_cast<int>(search.search_text.size()));
      break;
    case viewers::TextFinder::Outcome::kNotFound:
      ui.Message("Text Not Found", std::string(kAppTitle), ui::Buttons::kOk);
      break;
    default:
      break;
  }
}

void FindNextInPane(const QString& text, viewers::SearchState& search, viewers::TextFinder& finder,
                    const SelectMatch& select) {
  if (finder.FindNext(text.toStdU16String(), search) == viewers::TextFinder::Outcome::kFound) {
    select(finder.found_at(), static_cast<int>(search.search_text.size()));
  }
}

void CopyPaneSelection(ui::Ui& ui, const QPlainTextEdit& pane) {
  QString selected = pane.textCursor().selectedText();
  selected.replace(QChar::ParagraphSeparator, u'\n');
  ui.SetClipboardText(selected.toStdString());
}

void SavePaneText(ui::Ui& ui, const QString& text, const std::string& initial_name) {
  ui::FileDialog dialog;
  dialog.title = "Save File As";
  dialog.filter = "Save File (*.TXT)|*.txt|All Files (*.*)|*.*";
  dialog.initial_name = initial_name;
  const std::string path = ui.SaveFileName(dialog);
  if (path.empty()) return;
  std::string error;
  if (!viewers::SaveText(path, text.toStdU16String(), &error)) {
    ShowFailure(ui, error);
  }
}

void PrintPaneText(ui::Ui& ui, const QPlainTextEdit& pane, const QString& text) {
  QTextDocument document;
  document.setDefaultFont(pane.font());
  document.setPlainText(text);
  ui.PrintDocument(document);
}

}  // namespace sectorium
