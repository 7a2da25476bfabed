// SPDX-License-Identifier: GPL-3.0-or-later
#include "Orientation.h"

#include <QTransform>
#include <algorithm>

// Shown (u, v) → stored (x, y): swap the axes for 5..8, then count each mirrored stored
// axis from its far end. The way back undoes the same steps in reverse.

QPoint TOrientation::StoredPixel(QPoint shown, QSize stored) const {
  const QPoint a = SwapsSides() ? shown.transposed() : shown;
  return {MirrorsX() ? stored.width() - 1 - a.x() : a.x(), MirrorsY() ? stored.height() - 1 - a.y() : a.y()};
}

QPoint TOrientation::ShownPixel(QPoint stored, QSize size) const {
  const QPoint a(MirrorsX() ? size.width() - 1 - stored.x() : stored.x(),
                 MirrorsY() ? size.height() - 1 - stored.y() : stored.y());
  return SwapsSides() ? a.transposed() : a;
}

QPointF TOrientation::StoredPoint(QPointF shown, QSize stored) const {
  const QPointF a = SwapsSides() ? shown.transposed() : shown;
  return {MirrorsX() ? stored.width() - a.x() : a.x(), MirrorsY() ? stored.height() - a.y() : a.y()};
}

QPointF TOrientation::ShownPoint(QPointF stored, QSize size) const {
  const QPointF a(MirrorsX() ? size.width() - stored.x() : stored.x(),
                  MirrorsY() ? size.height() - stored.y() : stored.y());
  return SwapsSides() ? a.transposed() : a;
}

namespace {
QRect Spanning(QPoint a, QPoint b) {
  return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
               QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}
}  // namespace

QRect TOrientation::StoredRect(const QRect& shown, QSize stored) const {
  if (shown.isEmpty()) return {};
  return Spanning(StoredPixel(shown.topLeft(), stored), StoredPixel(shown.bottomRight(), stored));
}

QRect TOrientation::ShownRect(const QRect& stored, QSize size) const {
  if (stored.isEmpty()) return {};
  return Spanning(ShownPixel(stored.topLeft(), size), ShownPixel(stored.bottomRight(), size));
}

QImage TOrientation::ShownImage(const QImage& stored) const {
  if (!Turned() || stored.isNull()) return stored;
  QImage image = stored.mirrored(MirrorsX(), MirrorsY());
  // The transpose: a quarter turn clockwise, then a mirror across the columns.
  if (SwapsSides()) image = image.transformed(QTransform().rotate(90)).mirrored(true, false);
  return image;
}
