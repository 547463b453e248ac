// One panel of the main window's status bar. The drive summary is often wider than its side's
// list, so a panel too narrow for its text ends it with an ellipsis instead of cutting a word
// in half, and offers the whole text as its tooltip.
#pragma once

#include <QLabel>

namespace sectorium {

class StatusBarPanel : public QLabel {
  Q_OBJECT
 public:
  StatusBarPanel(const QString& text, QWidget* parent);

  // Sets the text and the tooltip that repeats it.
  void SetSummary(const QString& text);
  // The text as drawn at the panel's present width.
  QString ShownText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace sectorium
