// SPDX-License-Identifier: GPL-3.0-or-later
#include "Glyphs.h"

#include <QPainter>
#include <QPixmap>

namespace {
// Paints the button icons in code on transparent 16 by 16 pixmaps. Each starts from Canvas, is
// drawn with a QPainter and is returned as a QIcon; the two zoom icons share Magnifier and differ
// only in the upright stroke.
QPixmap Canvas() {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  return pixmap;
}

QIcon Magnifier(bool plus) {
  QPixmap pixmap = Canvas();
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(40, 40, 40), 1.6));
  p.setBrush(QColor(220, 235, 255));
  p.drawEllipse(QRectF(1.5, 1.5, 9, 9));
  p.setPen(QPen(QColor(40, 40, 40), 2.4, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(9.5, 9.5), QPointF(14.5, 14.5));
  p.setPen(QPen(QColor(20, 20, 140), 1.4));
  p.drawLine(QPointF(3.5, 6), QPointF(8.5, 6));
  if (plus) p.drawLine(QPointF(6, 3.5), QPointF(6, 8.5));
  return QIcon(pixmap);
}
}  // namespace

QIcon ZoomInGlyph() { return Magnifier(true); }
QIcon ZoomOutGlyph() { return Magnifier(false); }

QIcon OpenGlyph() {
  QPixmap pixmap = Canvas();
  QPainter p(&pixmap);
  p.setPen(QColor(120, 90, 20));
  p.setBrush(QColor(250, 210, 100));
  // With a one-pixel pen this covers columns 1 to 14 and rows 4 to 14, one more than the given
  // width and height.
  p.drawRect(1, 4, 13, 10);
  p.drawRect(1, 2, 6, 2);
  return QIcon(pixmap);
}

QIcon SaveGlyph() {
  QPixmap pixmap = Canvas();
  QPainter p(&pixmap);
  p.setPen(QColor(20, 40, 90));
  p.setBrush(QColor(70, 100, 180));
  p.drawRect(1, 1, 13, 13);
  p.setBrush(QColor(240, 240, 240));
  p.drawRect(4, 1, 7, 5);
  p.drawRect(3, 9, 9, 5);
  return QIcon(pixmap);
}
