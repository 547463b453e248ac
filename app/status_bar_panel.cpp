/*
 * Shows text in a sunken panel, drawing it cut off with a right ellipsis to fit the current width.
 * paintEvent replaces QLabel's own text drawing with ShownText.
 */
#include "app/status_bar_panel.h"

#include <QPainter>
#include <QStyle>
#include <algorithm>

namespace sectorium {

StatusBarPanel::StatusBarPanel(const QString& text, QWidget* parent) : QLabel(text, parent) {
  setFrameStyle(QFrame::Panel | QFrame::Sunken);
}

void StatusBarPanel::SetSummary(const QString& text) {
  setText(text);
  setToolTip(text);
  update();
}

QString StatusBarPanel::ShownText() const {
  // Subtracts indent and margin on both sides; a negative indent counts as zero, and negative room
  // elides to nothing.
  const int room = contentsRect().width() - 2 * std::max(0, indent()) - 2 * margin();
  return fontMetrics().elidedText(text(), Qt::ElideRight, std::max(0, room));
}

void StatusBarPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  drawFrame(&painter);
  QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
  style()->drawItemText(&painter, area, Qt::AlignLeft | Qt::AlignVCenter, palette(), isEnabled(),
                        ShownText(), foregroundRole());
}

}  // namespace sectorium
