// SPDX-License-Identifier: GPL-3.0-or-later
// TImage: a control that holds a picture and draws it stretched to its own size
// without smoothing (at an n-fold size every pixel is an n × n block). It paints only
// the exposed rectangles, so the cost follows the visible area, not the picture size
// or the zoom.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>
#include <functional>
#include <vector>

#include "Picture.h"

class QPainter;

class TImage : public QWidget {
  Q_OBJECT
 public:
  explicit TImage(QWidget* parent = nullptr);

  const TPicture& Picture() const { return picture_; }
  // Replaces the picture; with AutoSize the control takes the picture's size.
  void SetPicture(const TPicture& picture);

  bool AutoSize = false;

  // Mouse handlers: button (for move: the buttons held), x, y in this control.
  std::function<void(TImage*, Qt::MouseButton, int, int)> OnMouseDown;
  std::function<void(TImage*, int, int)> OnMouseMove;
  std::function<void(TImage*, Qt::MouseButton, int, int)> OnMouseUp;

  // Sets the control's size (width, then height) in pixels.
  void SetSize(int width, int height);

  // Shows these pixels over the picture's own from picture position at on (clipped
  // to the picture), until the next SetPicture or ClearPatch: a part of the next
  // picture, shown before the rest of it is ready.
  void SetPatch(const QImage& pixels, QPoint at);
  void ClearPatch();
  const QImage& Patch() const { return patch_; }
  // Where the patch is, in control pixels (empty without one).
  QRect PatchArea() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  // Fills scratch_ with the stretched picture under one band of the control, reading
  // image as the part of the picture that starts at origin; false when the scratch
  // picture cannot be allocated.
  bool Stretch(const QImage& image, QPoint origin, const QRect& target);
  // Paints one rectangle of the control from image (as for Stretch), band by band.
  bool PaintArea(QPainter& painter, const QImage& image, QPoint origin, const QRect& target);
  void UpdateOpaque();

  TPicture picture_;
  QImage patch_;
  QPoint patchAt_;
  QImage scratch_;
  std::vector<int> columns_;
};
