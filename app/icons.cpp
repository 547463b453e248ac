/*
 * Builds the program's icons in code. Each public function hands Draw a list of pixel sizes and a
 * painting lambda. Draw runs that lambda once per size on a transparent pixmap and gathers the
 * pixmaps into one QIcon, which then offers the pixmap that fits. Every drawing works in a
 * 16-by-16 space that Draw scales to the pixmap. Outline supplies the shared thin, round-joined
 * pen, and PaintDisc draws the disc picture behind the application icon.
 */
#include "app/icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <functional>

namespace sectorium::icons {

namespace {

// Draws on a 16-unit grid at each size, so one drawing serves the toolbar and the lists.
QIcon Draw(std::initializer_list<int> sizes, const std::function<void(QPainter&)>& paint) {
  QIcon icon;
  for (int size : sizes) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // A 32-pixel pixmap scales by 2.0, so a rectangle from 1 to 15 in drawing units covers pixels
    // 2 to 30.
    painter.scale(size / 16.0, size / 16.0);
    paint(painter);
    // Painting is finished before addPixmap, so the icon receives the completed image.
    painter.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

QPen Outline(QColor colour) {
  // Width 0.8 is in drawing units, so it scales with the icon: 0.8 pixels at size 16, 1.6 at size
  // 32.
  QPen pen(colour, 0.8);
  pen.setJoinStyle(Qt::RoundJoin);
  return pen;
}

void PaintDisc(QPainter& p, QColor jacket) {
  p.setPen(Outline(QColor(20, 20, 30)));
  p.setBrush(jacket);
  p.drawRoundedRect(QRectF(1, 1, 14, 14), 1.2, 1.2);
  p.setBrush(QColor(150, 120, 70));  // the brown medium in the hub window
  p.drawEllipse(QPointF(8, 8), 2.6, 2.6);
  // The white disc of radius 1.2 is drawn over the larger one of radius 2.6, leaving a ring around
  // the hole.
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(8, 8), 1.2, 1.2);
  p.setBrush(QColor(150, 120, 70));
  p.drawRoundedRect(QRectF(7, 10.8, 2, 3.8), 0.8, 0.8);  // head slot
  p.setBrush(QColor(235, 235, 220));
  p.drawRect(QRectF(2.5, 2, 4.5, 3));  // label
}

}  // namespace

QIcon New() {
  return Draw({16, 24, 32}, [](QPainter& p) {
    QPainterPath page;
    page.moveTo(3, 1);
    page.lineTo(10, 1);
    page.lineTo(13, 4);
    page.lineTo(13, 15);
    page.lineTo(3, 15);
    page.closeSubpath();
    p.setPen(Outline(QColor(60, 60, 70)));
    p.setBrush(Qt::white);
    p.drawPath(page);
    p.setBrush(QColor(210, 210, 220));
    // The fold is drawn after the page, so it covers the page's top-right corner while still using
    // the outline pen.
    QPolygonF corner({QPointF(10, 1), QPointF(10, 4), QPointF(13, 4)});
    p.drawPolygon(corner);
    // The three strokes all pass through (8, 9), forming a star on the page.
    p.setPen(QPen(QColor(250, 180, 20), 1.2));
    p.drawLine(QPointF(6, 7), QPointF(10, 11));
    p.drawLine(QPointF(10, 7), QPointF(6, 11));
    p.drawLine(QPointF(8, 6.5), QPointF(8, 11.5));
  });
}

QIcon Open() {
  return Draw({16, 24, 32}, [](QPainter& p) {
    p.setPen(Outline(QColor(120, 85, 10)));
    p.setBrush(QColor(230, 185, 70));
    p.drawRect(QRectF(1, 4, 11, 10));
    p.drawRect(QRectF(1, 3, 5, 1.5));
    p.setBrush(QColor(250, 215, 110));
    // The flap is drawn after the back so it overlaps it. Its top edge reaches x 15, past the
    // back's right side at 12.
    QPolygonF flap({QPointF(3.5, 7), QPointF(15, 7), QPointF(12, 14), QPointF(1, 14)});
    p.drawPolygon(flap);
  });
}

QIcon Save() {
  return Draw({16, 24, 32}, [](QPainter& p) {
    p.setPen(Outline(QColor(20, 30, 60)));
    p.setBrush(QColor(50, 80, 160));
    QPainterPath body;
    body.moveTo(1, 1);
    body.lineTo(13, 1);
    body.lineTo(15, 3);
    body.lineTo(15, 15);
    body.lineTo(1, 15);
    body.closeSubpath();
    p.drawPath(body);
    p.setBrush(QColor(200, 205, 215));
    p.drawRect(QRectF(4, 1, 7, 5));  // shutter
    p.setBrush(QColor(50, 80, 160));
    // A small bar in the body's colour, drawn on top of the shutter.
    p.drawRect(QRectF(8.5, 2, 1.5, 3));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(3, 8.5, 10, 6.5));  // label
  });
}

QIcon Book() {
  // Only two sizes are rendered; QIcon scales from these for any other size asked.
  return Draw({16, 32}, [](QPainter& p) {
    p.setPen(Outline(QColor(70, 20, 20)));
    p.setBrush(QColor(170, 40, 40));
    p.drawRoundedRect(QRectF(2.5, 1, 11, 14), 1, 1);
    p.setBrush(QColor(245, 240, 225));
    p.drawRect(QRectF(4.5, 12, 9, 2));  // page edges
    p.setPen(QPen(QColor(240, 200, 90), 0.8));
    p.drawLine(QPointF(4.5, 1.5), QPointF(4.5, 12));  // spine
    p.drawLine(QPointF(7, 4.5), QPointF(11.5, 4.5));
    p.drawLine(QPointF(7, 6.5), QPointF(11.5, 6.5));
  });
}

QIcon Leaf() {
  return Draw({16, 32}, [](QPainter& p) {
    QPainterPath leaf;
    leaf.moveTo(2, 14);
    // Both curves join at (2, 14) and (14, 2) and bulge to opposite sides of the diagonal, closing
    // the leaf's outline.
    leaf.cubicTo(2, 6, 7, 2, 14, 2);
    leaf.cubicTo(14, 9, 10, 14, 2, 14);
    p.setPen(Outline(QColor(30, 90, 30)));
    p.setBrush(QColor(90, 175, 70));
    p.drawPath(leaf);
    p.setPen(QPen(QColor(30, 90, 30), 0.8));
    p.drawLine(QPointF(2.5, 13.5), QPointF(11, 5));
  });
}

QIcon Application() {
  // Five sizes from 16 to 128. At 128 the 16-unit drawing is scaled by 8.
  return Draw({16, 32, 48, 64, 128}, [](QPainter& p) { PaintDisc(p, QColor(35, 35, 45)); });
}

}  // namespace sectorium::icons
