// SPDX-License-Identifier: GPL-3.0-or-later
// How a picture stored in one orientation is shown upright: the eight values of the
// EXIF orientation tag. Pictures keep their stored pixels everywhere (the encoder, the
// scores, the maps); only what is drawn and the points a user picks pass through here.
#pragma once

#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QSize>

class TOrientation {
 public:
  // Values outside 1..8 (absent or damaged tags) show the picture as stored.
  explicit TOrientation(int exif = 1) : exif_(exif >= 1 && exif <= 8 ? exif : 1) {}
  int Exif() const { return exif_; }
  bool Turned() const { return exif_ != 1; }
  // Orientations 5 to 8 show the stored rows as columns.
  bool SwapsSides() const { return exif_ >= 5; }
  bool operator==(TOrientation other) const { return exif_ == other.exif_; }
  bool operator!=(TOrientation other) const { return exif_ != other.exif_; }

  QSize Shown(QSize stored) const { return SwapsSides() ? stored.transposed() : stored; }
  // Pixels (whole indices) of a picture of the stored size, either way.
  QPoint StoredPixel(QPoint shown, QSize stored) const;
  QPoint ShownPixel(QPoint stored, QSize size) const;
  QRect StoredRect(const QRect& shown, QSize stored) const;
  QRect ShownRect(const QRect& stored, QSize size) const;
  // Points (pixel edges at whole numbers), either way.
  QPointF StoredPoint(QPointF shown, QSize stored) const;
  QPointF ShownPoint(QPointF stored, QSize size) const;
  // The whole picture as shown (for small pictures: it is a copy).
  QImage ShownImage(const QImage& stored) const;

  // A stored coordinate counts from the far side of its axis (before any swap).
  bool MirrorsX() const { return exif_ == 2 || exif_ == 3 || exif_ == 7 || exif_ == 8; }
  bool MirrorsY() const { return exif_ == 3 || exif_ == 4 || exif_ == 6 || exif_ == 7; }

 private:
  int exif_;
};
