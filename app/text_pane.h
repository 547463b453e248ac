// The output pane the viewer window and the * command console share: a read-only text box in
// a fixed-pitch font, with Find, Find Next, Copy, Select All, Save File and Print File, and the
// File menu that offers them.
#pragma once

#include <QPlainTextEdit>
#include <QString>
#include <QTextCharFormat>
#include <QTextCursor>
#include <functional>
#include <string>

#include "ui/ui.h"
#include "viewers/text_window.h"

class QAction;
class QMenuBar;

namespace sectorium {

class TextPane : public QPlainTextEdit {
  Q_OBJECT
 public:
  // `search` is the program's one SearchText/FindConfirmed. With `follow_caret`, Find Next
  // goes on from wherever the user puts the caret; without, from the last match.
  TextPane(ui::Ui& ui, viewers::SearchState& search, bool follow_caret, QWidget* parent);

  // The text, lines separated by LF.
  QString Text() const;
  // Adds `text` at the end whatever the user does with the caret; not a caret move by the user.
  void AppendAtEnd(const QString& text, const QTextCharFormat& format);
  // Selects [start, start + length) and shows it; not a caret move by the user.
  void SelectRange(int start, int length);
  int FoundAt() const { return finder_.found_at(); }

  // Edit > Find...: the Find dialog, then a search from the start; no match says "Text Not
  // Found".
  void Find();
  // Edit > Find Next: silent when nothing more is found.
  void FindNext();
  // Edit > Copy: the selected text, line ends as the clipboard expects them.
  void Copy();
  void SelectAllText();
  // File > Save File...: asks for a name (proposing `initial_name`) and writes the text.
  void Save(const std::string& initial_name);
  // File > Print File: the text as one document in the pane's font.
  void Print();

  struct FileMenu {
    QAction* save = nullptr;
    QAction* print = nullptr;
    QAction* close = nullptr;
  };
  // Adds File > Save File..., Print File and Close (which closes `window`) to `bar`; Save
  // proposes the name `initial_name` gives at that moment.
  FileMenu AddFileMenu(QMenuBar& bar, QWidget& window, std::function<std::string()> initial_name);

 private:
  ui::Ui& ui_;
  viewers::SearchState& search_;
  bool follow_caret_;
  viewers::TextFinder finder_;
  QTextCursor end_;
  bool moving_caret_ = false;  // the program, not the user, is moving the caret
};

}  // namespace sectorium
