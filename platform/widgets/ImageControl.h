// SPDX-License-Identifier: GPL-3.0-or-later
// TImage: a control that holds a picture and draws it stretched to a size in device
// pixels without smoothing (at an n-fold size every pixel is an n × n block of screen
// pixels, on a high-density screen too). It paints only the exposed rectangles, so the
// cost follows the visible area, not the picture size or the zoom.
#pragma once

#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QWidget>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "Orientation.h"
#include "Picture.h"

class QMouseEvent;
class QPainter;

class TImage : public QWidget {
  Q_OBJECT
 public:
  explicit TImage(QWidget* parent = nullptr);

  const TPicture& Picture() const { return picture_; }
  // Replaces the picture; with AutoSize it is drawn at its own size (a device pixel
  // per picture pixel).
  void SetPicture(const TPicture& picture);

  // Draws the picture turned or mirrored; everything given to and asked of the control
  // in picture pixels (stand-ins, patches, the points and areas below) stays in the
  // stored orientation. The drawn size is that of the picture as shown.
  void SetOrientation(TOrientation orientation);
  TOrientation Orientation() const { return orientation_; }
  // The picture's size as shown.
  QSize ShownSize() const;

  bool AutoSize = false;

  // Turns a row of drawn pixels (0xffRRGGBB) from the picture's colours into the
  // screen's, in place: a picture in another colour space shown in sRGB. Only the
  // pixels painted are converted, so the cost follows the visible area. Empty: the
  // stored colours are shown.
  using ScreenColours = std::function<void(uint32_t* row, int width)>;
  void SetScreenColours(ScreenColours convert);

  // Mouse handlers: button (for move: the buttons held), x, y in this control.
  std::function<void(TImage*, Qt::MouseButton, int, int)> OnMouseDown;
  std::function<void(TImage*, int, int)> OnMouseMove;
  std::function<void(TImage*, Qt::MouseButton, int, int)> OnMouseUp;

  // Sets the size the picture is drawn at (width, then height) in device pixels, the
  // screen's own: the control takes that size divided by the device pixel ratio,
  // rounded up (at a ratio of 1 the two are the same).
  void SetSize(int width, int height);
  QSize DrawnSize() const { return drawn_; }

  // Other pixels of the picture's size shown in place of its own without replacing
  // it (the views of a comparison), until the next SetPicture or SetStandIn; a null
  // image shows the picture. With a divider, a column of the parent widget (so it
  // stays put while the control scrolls), the stand-in covers only the part left of
  // it and a line marks it.
  // A stand-in that is a map rather than a picture (asPicture false) keeps its colours.
  static constexpr int kNoDivider = INT_MIN;
  void SetStandIn(const QImage& pixels, int divider = kNoDivider, bool asPicture = true);
  const QImage& StandIn() const { return standIn_; }
  int Divider() const { return divider_; }
  // The picture pixel that a point of the control shows ({-1, -1} outside it).
  QPoint PicturePixelAt(QPointF at) const;
  // The picture pixel under the mouse of an event sent to this control. On a
  // high-density screen Qt rounds the event's own position to whole control pixels;
  // its position in the window still tells the device pixel.
  QPoint PicturePixelUnder(const QMouseEvent& event) const;
  // The picture pixels that a rectangle of the control shows, in part or whole.
  QRect PictureArea(const QRect& area) const;
  // Where a point of the picture is drawn, in control coordinates.
  QPointF ControlPoint(QPointF picture) const;

  // Shows these pixels over the picture's own from picture position at on (clipped
  // to the picture), until the next SetPicture or ClearPatch: a part of the next
  // picture, shown before the rest of it is ready.
  void SetPatch(const QImage& pixels, QPoint at);
  void ClearPatch();
  const QImage& Patch() const { return patch_; }
  QPoint PatchAt() const { return patchAt_; }
  // The control pixels that show only the patch (empty without one).
  QRect PatchArea() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  bool event(QEvent* event) override;

 private:
  // Takes the size for the drawn size at the screen's present device pixel ratio.
  void ApplySize();
  // The same after the ratio changed (the window went to another screen); in a scroll
  // area the picture point in the middle of the view stays there.
  void DensityChanged();
  // Rectangles named "device" below are in device pixels of the control, within the
  // drawn size.
  // Fills scratch_ with the stretched picture under one band of the control, reading
  // image as the part of the picture that starts at origin; false when the scratch
  // picture cannot be allocated.
  bool Stretch(const QImage& image, QPoint origin, const QRect& device);
  // Paints one rectangle of the control from image (as for Stretch), band by band, in
  // the screen's colours when image is a picture.
  bool PaintArea(QPainter& painter, const QImage& image, QPoint origin, const QRect& device,
                 bool picture = true);
  // Paints one rectangle of the control from the picture and the patch over it.
  bool PaintPicture(QPainter& painter, const QRect& device);
  // The device pixels whose picture pixel lies in the patch.
  QRect DevicePatchArea() const;
  void UpdateOpaque();
  // What the parent shows of the control (the whole control without a parent).
  QRect VisibleRect() const;
  // The picture pixel that a device pixel of the control shows ({-1, -1} outside).
  QPoint PictureOfDevice(double x, double y) const;
  // The first control column right of the divider.
  int DividerColumn() const { return divider_ - x(); }
  int DeviceDividerColumn() const;
  // Repaints the visible strip between two divider columns and the line at each.
  void UpdateDividerStrip(int a, int b);

  TPicture picture_;
  QImage standIn_;
  bool standInIsPicture_ = true;
  ScreenColours screenColours_;
  int divider_ = kNoDivider;
  QImage patch_;
  QPoint patchAt_;
  QSize drawn_{0, 0};
  qreal ratio_ = 1;  // the device pixel ratio the control was sized for
  QImage scratch_;
  TOrientation orientation_;
  std::vector<std::ptrdiff_t> columns_;  // byte offsets into the picture, one per device column
};
