#include "ImageControl.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <cmath>

TImage::TImage(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  resize(0, 0);
}

void TImage::SetPicture(const TPicture& picture) {
  picture_ = picture;
  if (AutoSize) SetSize(picture_.Width(), picture_.Height());
  update();
}

void TImage::SetSize(int width, int height) {
  resize(width < 0 ? 0 : width, height < 0 ? 0 : height);
  update();
}

void TImage::paintEvent(QPaintEvent* event) {
  const QImage& image = picture_.DisplayImage();
  if (image.isNull() || width() <= 0 || height() <= 0) return;
  const double sx = static_cast<double>(width()) / image.width();
  const double sy = static_cast<double>(height()) / image.height();
  const QRect exposed = event->rect().intersected(rect());
  if (exposed.isEmpty()) return;
  // The picture pixels under the exposed rectangle, widened to whole pixels.
  const int x0 = static_cast<int>(std::floor(exposed.left() / sx));
  const int y0 = static_cast<int>(std::floor(exposed.top() / sy));
  const int x1 = std::min(image.width(), static_cast<int>(std::ceil((exposed.right() + 1) / sx)));
  const int y1 = std::min(image.height(), static_cast<int>(std::ceil((exposed.bottom() + 1) / sy)));
  if (x1 <= x0 || y1 <= y0) return;
  const QRect source(x0, y0, x1 - x0, y1 - y0);
  const QRect target(static_cast<int>(std::lround(x0 * sx)), static_cast<int>(std::lround(y0 * sy)),
                     static_cast<int>(std::lround(x1 * sx)) - static_cast<int>(std::lround(x0 * sx)),
                     static_cast<int>(std::lround(y1 * sy)) - static_cast<int>(std::lround(y0 * sy)));
  QImage part = image.copy(source).convertToFormat(QImage::Format_RGB32);
  if (part.size() != target.size())
    part = part.scaled(target.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
  QPainter painter(this);
  painter.setClipRect(exposed);
  painter.drawImage(target.topLeft(), part);
}

void TImage::mousePressEvent(QMouseEvent* event) {
  if (OnMouseDown) OnMouseDown(this, event->button(), event->position().toPoint().x(), event->position().toPoint().y());
}

void TImage::mouseMoveEvent(QMouseEvent* event) {
  if (OnMouseMove) OnMouseMove(this, event->position().toPoint().x(), event->position().toPoint().y());
}

void TImage::mouseReleaseEvent(QMouseEvent* event) {
  if (OnMouseUp) OnMouseUp(this, event->button(), event->position().toPoint().x(), event->position().toPoint().y());
}
