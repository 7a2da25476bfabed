#include "ImageControl.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cstdint>
#include <cstring>

TImage::TImage(QWidget* parent) : QWidget(parent) {
  resize(0, 0);
  UpdateOpaque();
}

void TImage::SetPicture(const TPicture& picture) {
  picture_ = picture;
  converted_ = QImage();
  convertedKey_ = 0;
  if (AutoSize) SetSize(picture_.Width(), picture_.Height());
  UpdateOpaque();
  update();
}

void TImage::SetSize(int width, int height) {
  resize(width < 0 ? 0 : width, height < 0 ? 0 : height);
  update();
}

// A control that covers itself with its picture lets Qt skip the background and move
// the already drawn pixels when a pane scrolls, so a drag step repaints only the strip
// that comes into view.
void TImage::UpdateOpaque() { setAttribute(Qt::WA_OpaquePaintEvent, !picture_.DisplayImage().isNull()); }

const QImage& TImage::Readable(const QImage& image) {
  if (image.format() == QImage::Format_BGR888 || image.format() == QImage::Format_Indexed8) return image;
  if (convertedKey_ != image.cacheKey() || converted_.isNull()) {
    converted_ = image.convertToFormat(QImage::Format_RGB32);
    convertedKey_ = image.cacheKey();
  }
  return converted_;
}

void TImage::Stretch(const QImage& image, const QRect& target) {
  const int w = target.width();
  const int h = target.height();
  if (scratch_.width() < w || scratch_.height() < h)
    scratch_ = QImage(std::max(w, scratch_.width()), std::max(h, scratch_.height()), QImage::Format_RGB32);

  // Nearest pixel: control column x shows picture column x × picture width ÷ control
  // width, truncated; at an n-fold size that makes exact n × n blocks.
  const int64_t pw = image.width(), ph = image.height(), cw = width(), ch = height();
  columns_.resize(static_cast<size_t>(w));
  for (int i = 0; i < w; ++i) columns_[i] = static_cast<int>((target.left() + i) * pw / cw);

  uint32_t palette[256];
  if (image.format() == QImage::Format_Indexed8) {
    const QList<QRgb> table = image.colorTable();
    for (int i = 0; i < 256; ++i) palette[i] = 0xff000000u | (i < table.size() ? table[i] : 0u);
  }

  int lastRow = -1;
  for (int j = 0; j < h; ++j) {
    auto* out = reinterpret_cast<uint32_t*>(scratch_.scanLine(j));
    const int row = static_cast<int>((target.top() + j) * ph / ch);
    if (row == lastRow) {
      // The rest of a block repeats the line above.
      std::memcpy(out, scratch_.constScanLine(j - 1), static_cast<size_t>(w) * 4);
      continue;
    }
    lastRow = row;
    const uchar* src = image.constScanLine(row);
    const int* col = columns_.data();
    switch (image.format()) {
      case QImage::Format_BGR888:
        for (int i = 0; i < w; ++i) {
          const uchar* p = src + 3 * col[i];
          out[i] = 0xff000000u | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
        }
        break;
      case QImage::Format_Indexed8:
        for (int i = 0; i < w; ++i) out[i] = palette[src[col[i]]];
        break;
      default: {
        const auto* pixels = reinterpret_cast<const uint32_t*>(src);
        for (int i = 0; i < w; ++i) out[i] = 0xff000000u | pixels[col[i]];
      }
    }
  }
}

void TImage::paintEvent(QPaintEvent* event) {
  if (picture_.DisplayImage().isNull() || width() <= 0 || height() <= 0) return;
  const QImage& image = Readable(picture_.DisplayImage());
  if (image.width() <= 0 || image.height() <= 0) return;
  QPainter painter(this);
  for (const QRect& exposed : event->region()) {
    const QRect target = exposed.intersected(rect());
    if (target.isEmpty()) continue;
    Stretch(image, target);
    painter.drawImage(target.topLeft(), scratch_, QRect(0, 0, target.width(), target.height()));
  }
}

void TImage::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (OnMouseDown) OnMouseDown(this, event->button(), at.x(), at.y());
}

void TImage::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (OnMouseMove) OnMouseMove(this, at.x(), at.y());
}

void TImage::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (OnMouseUp) OnMouseUp(this, event->button(), at.x(), at.y());
}
