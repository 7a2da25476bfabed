// SPDX-License-Identifier: GPL-3.0-or-later
#include "ImageControl.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <algorithm>
#include <cstdint>
#include <cstring>

TImage::TImage(QWidget* parent) : QWidget(parent) {
  resize(0, 0);
  UpdateOpaque();
}

void TImage::SetPicture(const TPicture& picture) {
  picture_ = picture;
  patch_ = QImage();
  if (AutoSize) SetSize(picture_.Width(), picture_.Height());
  UpdateOpaque();
  update();
}

void TImage::SetSize(int width, int height) {
  resize(width < 0 ? 0 : width, height < 0 ? 0 : height);
  update();
}

void TImage::SetPatch(const QImage& pixels, QPoint at) {
  const QRect whole(at, pixels.size());
  const QRect inside = whole.intersected(picture_.DisplayImage().rect());
  patch_ = inside.isEmpty() ? QImage() : inside == whole ? pixels : pixels.copy(inside.translated(-at));
  patchAt_ = inside.topLeft();
  update();
}

void TImage::ClearPatch() {
  if (patch_.isNull()) return;
  patch_ = QImage();
  update();
}

QRect TImage::PatchArea() const {
  const QImage& image = picture_.DisplayImage();
  if (patch_.isNull() || image.isNull() || width() <= 0 || height() <= 0) return {};
  // The control columns whose picture column (x × picture width ÷ control width,
  // truncated, as Stretch draws) falls inside the patch; rows alike.
  const int64_t pw = image.width(), ph = image.height(), cw = width(), ch = height();
  auto first = [](int64_t p, int64_t c, int64_t s) { return static_cast<int>((p * c + s - 1) / s); };
  const int left = first(patchAt_.x(), cw, pw), right = first(patchAt_.x() + patch_.width(), cw, pw);
  const int top = first(patchAt_.y(), ch, ph), bottom = first(patchAt_.y() + patch_.height(), ch, ph);
  return QRect(left, top, right - left, bottom - top);
}

// A control that covers itself with its picture lets Qt skip the background and move
// the already drawn pixels when a pane scrolls, so a drag step repaints only the strip
// that comes into view.
void TImage::UpdateOpaque() { setAttribute(Qt::WA_OpaquePaintEvent, !picture_.DisplayImage().isNull()); }

namespace {
// The scratch picture holds at most about this many bytes (one row at least): an
// exposed rectangle of any size, as a render of a large picture at a high zoom asks
// for, is filled band by band instead of all at once.
constexpr int64_t kScratchBytes = int64_t(4) << 20;
}  // namespace

bool TImage::Stretch(const QImage& image, QPoint origin, const QRect& target) {
  const int w = target.width();
  const int h = target.height();
  if (scratch_.width() < w || scratch_.height() < h) {
    int newWidth = std::max(w, scratch_.width()), newHeight = std::max(h, scratch_.height());
    if (int64_t(newWidth) * newHeight * 4 > kScratchBytes) newWidth = w, newHeight = h;
    scratch_ = QImage(newWidth, newHeight, QImage::Format_RGB32);
    if (scratch_.isNull()) return false;  // out of memory: nothing is drawn
  }

  // Nearest pixel: control column x shows picture column x × picture width ÷ control
  // width, truncated; at an n-fold size that makes exact n × n blocks.
  const QImage& picture = picture_.DisplayImage();
  const int64_t pw = picture.width(), ph = picture.height(), cw = width(), ch = height();
  columns_.resize(static_cast<size_t>(w));
  for (int i = 0; i < w; ++i) columns_[i] = static_cast<int>((target.left() + i) * pw / cw) - origin.x();

  // Pictures are BGR888 or Indexed8 only: TBitmap and the JPEG decoder make no other.
  const bool indexed = image.format() == QImage::Format_Indexed8;
  uint32_t palette[256];
  if (indexed) {
    const QList<QRgb> table = image.colorTable();
    for (int i = 0; i < 256; ++i) palette[i] = 0xff000000u | (i < table.size() ? table[i] : 0u);
  }

  int lastRow = -1;
  for (int j = 0; j < h; ++j) {
    auto* out = reinterpret_cast<uint32_t*>(scratch_.scanLine(j));
    const int row = static_cast<int>((target.top() + j) * ph / ch) - origin.y();
    if (row == lastRow) {
      // The rest of a block repeats the line above.
      std::memcpy(out, scratch_.constScanLine(j - 1), static_cast<size_t>(w) * 4);
      continue;
    }
    lastRow = row;
    const uchar* src = image.constScanLine(row);
    const int* col = columns_.data();
    if (indexed) {
      for (int i = 0; i < w; ++i) out[i] = palette[src[col[i]]];
    } else {
      for (int i = 0; i < w; ++i) {
        const uchar* p = src + 3 * col[i];
        out[i] = 0xff000000u | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
      }
    }
  }
  return true;
}

bool TImage::PaintArea(QPainter& painter, const QImage& image, QPoint origin, const QRect& target) {
  const int bandRows =
      static_cast<int>(std::clamp<int64_t>(kScratchBytes / (int64_t(target.width()) * 4), 1, target.height()));
  for (int top = target.top(); top <= target.bottom(); top += bandRows) {
    const QRect band(target.left(), top, target.width(), std::min(bandRows, target.bottom() + 1 - top));
    if (!Stretch(image, origin, band)) return false;
    painter.drawImage(band.topLeft(), scratch_, QRect(0, 0, band.width(), band.height()));
  }
  return true;
}

void TImage::paintEvent(QPaintEvent* event) {
  const QImage& image = picture_.DisplayImage();
  if (image.width() <= 0 || image.height() <= 0 || width() <= 0 || height() <= 0) return;
  QPainter painter(this);
  const QRect patchArea = PatchArea();
  for (const QRect& exposed : event->region()) {
    const QRect target = exposed.intersected(rect());
    if (target.isEmpty()) continue;
    // The patch's pixels where it lies, the picture's around it.
    const QRect patched = target.intersected(patchArea);
    for (const QRect& rest : QRegion(target).subtracted(patched))
      if (!PaintArea(painter, image, QPoint(0, 0), rest)) return;
    if (!patched.isEmpty() && !PaintArea(painter, patch_, patchAt_, patched)) return;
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
