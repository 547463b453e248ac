// The commands the viewer window and the * command console share on their output pane: Find,
// Find Next, Copy, Save File and Print File. Each window keeps its own pane, finder and caret
// rules and hands them in.
#pragma once

#include <QString>
#include <functional>
#include <string>

#include "ui/ui.h"
#include "viewers/text_window.h"

class QPlainTextEdit;
class QWidget;

namespace sectorium {

// Selects `length` characters of the pane from `start`.
using SelectMatch = std::function<void(int start, int length)>;

// Edit > Find...: the Find dialog, then a search from the start; no match says "Text Not Found".
void FindInPane(ui::Ui& ui, QWidget* parent, const QString& text, viewers::SearchState& search,
                viewers::TextFinder& finder, const SelectMatch& select);
// Edit > Find Next: on from where the finder stands; silent when nothing more is found.
void FindNextInPane(const QString& text, viewers::SearchState& search, viewers::TextFinder& finder,
                    const SelectMatch& select);
// Edit > Copy: the selected text, line ends as the clipboard expects them.
void CopyPaneSelection(ui::Ui& ui, const QPlainTextEdit& pane);
// File > Save File...: asks for a name (proposing `initial_name`) and writes the text.
void SavePaneText(ui::Ui& ui, const QString& text, const std::string& initial_name);
// File > Print File: the text as one document in the pane's font.
void PrintPaneText(ui::Ui& ui, const QPlainTextEdit& pane, const QString& text);

}  // namespace sectorium
