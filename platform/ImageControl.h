// SPDX-License-Identifier: GPL-3.0-or-later
// TImage: a control that holds a picture and draws it stretched to its own size
// without smoothing (at an n-fold size every pixel is an n × n block). It paints only
// the exposed rectangles, so the cost follows the visible area, not the picture size
// or the zoom.
#pragma once

#include <QImage>
#include <QWidget>
#include <functional>
#include <vector>

#include "Picture.h"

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

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  // Fills scratch_ with the stretched picture under one band of the control; false
  // when the scratch picture cannot be allocated.
  bool Stretch(const QImage& image, const QRect& target);
  void UpdateOpaque();

  TPicture picture_;
  QImage scratch_;
  std::vector<int> columns_;
};
