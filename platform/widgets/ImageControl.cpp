// SPDX-License-Identifier: GPL-3.0-or-later
#include "ImageControl.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

TImage::TImage(QWidget* parent) : QWidget(parent) {
  resize(0, 0);
  UpdateOpaque();
}

void TImage::SetPicture(const TPicture& picture) {
  picture_ = picture;
  standIn_ = QImage();
  divider_ = kNoDivider;
  patch_ = QImage();
  if (AutoSize) SetSize(ShownSize().width(), ShownSize().height());
  UpdateOpaque();
  update();
}

void TImage::SetOrientation(TOrientation orientation) {
  if (orientation == orientation_) return;
  orientation_ = orientation;
  if (AutoSize) SetSize(ShownSize().width(), ShownSize().height());
  update();
}

QSize TImage::ShownSize() const { return orientation_.Shown(picture_.DisplayImage().size()); }

void TImage::SetSize(int width, int height) {
  drawn_ = QSize(std::max(width, 0), std::max(height, 0));
  ApplySize();
}

void TImage::ApplySize() {
  ratio_ = devicePixelRatioF() > 0 ? devicePixelRatioF() : 1;
  auto logical = [&](int device) { return static_cast<int>(std::ceil(device / ratio_ - 1e-9)); };
  resize(logical(drawn_.width()), logical(drawn_.height()));
  update();
}

void TImage::DensityChanged() {
  QAbstractScrollArea* area =
      parentWidget() ? qobject_cast<QAbstractScrollArea*>(parentWidget()->parentWidget()) : nullptr;
  if (!area) return ApplySize();
  QScrollBar* bars[2] = {area->horizontalScrollBar(), area->verticalScrollBar()};
  const QSize view = area->viewport()->size();
  // Device pixels show the same picture pixels at any ratio: the view's middle in
  // device pixels of the control is what stays.
  const double before = ratio_;
  const QPointF middle((bars[0]->value() + view.width() / 2.0) * before,
                       (bars[1]->value() + view.height() / 2.0) * before);
  ApplySize();
  // The scroll bars take the new size through a queued call; their ranges must be
  // final before the position is clamped into them.
  QCoreApplication::sendPostedEvents(area, QEvent::MetaCall);
  const QSize now = area->viewport()->size();
  bars[0]->setValue(static_cast<int>(std::lround(middle.x() / ratio_ - now.width() / 2.0)));
  bars[1]->setValue(static_cast<int>(std::lround(middle.y() / ratio_ - now.height() / 2.0)));
}

bool TImage::event(QEvent* event) {
  // Moved to a screen of another density: zoom 1 stays one picture pixel per device
  // pixel there.
  const bool densityMayChange = event->type() == QEvent::ScreenChangeInternal
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
                                || event->type() == QEvent::DevicePixelRatioChange
#endif
      ;
  if (densityMayChange && devicePixelRatioF() != ratio_) DensityChanged();
  return QWidget::event(event);
}

namespace {
// The device pixels that a rectangle of control pixels covers, in part or whole.
QRect DeviceCover(const QRect& area, qreal ratio) {
  if (ratio == 1 || area.isEmpty()) return area;
  const int left = static_cast<int>(std::floor(area.left() * ratio));
  const int top = static_cast<int>(std::floor(area.top() * ratio));
  const int right = static_cast<int>(std::ceil((area.right() + 1) * ratio));
  const int bottom = static_cast<int>(std::ceil((area.bottom() + 1) * ratio));
  return QRect(left, top, right - left, bottom - top);
}
}  // namespace

void TImage::SetScreenColours(ScreenColours convert) {
  screenColours_ = std::move(convert);
  update();
}

void TImage::SetStandIn(const QImage& pixels, int divider, bool asPicture) {
  standInIsPicture_ = asPicture;
  const bool onlyTheDividerMoves = !standIn_.isNull() && pixels.cacheKey() == standIn_.cacheKey() &&
                                   divider_ != kNoDivider && divider != kNoDivider;
  const int before = DividerColumn();
  standIn_ = pixels;
  divider_ = pixels.isNull() ? kNoDivider : divider;
  if (onlyTheDividerMoves)
    UpdateDividerStrip(before, DividerColumn());
  else
    update(VisibleRect());
}

QPoint TImage::PicturePixelAt(QPointF at) const {
  return PictureOfDevice(std::floor(at.x() * ratio_), std::floor(at.y() * ratio_));
}

QPoint TImage::PicturePixelUnder(const QMouseEvent& event) const {
  if (ratio_ == 1) return PicturePixelAt(event.position());
  // Qt puts the control's first device pixel at its place in the window × the ratio,
  // rounded.
  const QPoint origin = mapTo(window(), QPoint(0, 0));
  const QPointF at = event.scenePosition();
  return PictureOfDevice(std::floor(at.x() * ratio_ + 1e-6) - std::floor(origin.x() * ratio_ + 0.5),
                         std::floor(at.y() * ratio_ + 1e-6) - std::floor(origin.y() * ratio_ + 0.5));
}

QPoint TImage::PictureOfDevice(double x, double y) const {
  const QImage& image = picture_.DisplayImage();
  if (image.isNull() || x < 0 || y < 0 || x >= drawn_.width() || y >= drawn_.height()) return {-1, -1};
  const QSize shown = ShownSize();
  return orientation_.StoredPixel({static_cast<int>(int64_t(x) * shown.width() / drawn_.width()),
                                   static_cast<int>(int64_t(y) * shown.height() / drawn_.height())},
                                  image.size());
}

QRect TImage::PictureArea(const QRect& area) const {
  const QImage& image = picture_.DisplayImage();
  const QRect device = DeviceCover(area, ratio_).intersected(QRect(QPoint(0, 0), drawn_));
  if (image.isNull() || device.isEmpty()) return {};
  const QSize shown = ShownSize();
  const int64_t pw = shown.width(), ph = shown.height(), dw = drawn_.width(), dh = drawn_.height();
  return orientation_.StoredRect(
      QRect(QPoint(static_cast<int>(device.left() * pw / dw), static_cast<int>(device.top() * ph / dh)),
            QPoint(static_cast<int>(device.right() * pw / dw), static_cast<int>(device.bottom() * ph / dh))),
      image.size());
}

QPointF TImage::ControlPoint(QPointF picture) const {
  const QImage& image = picture_.DisplayImage();
  if (image.isNull()) return picture;
  const QSize shown = ShownSize();
  const QPointF at = orientation_.ShownPoint(picture, image.size());
  return {at.x() * drawn_.width() / shown.width() / ratio_, at.y() * drawn_.height() / shown.height() / ratio_};
}

QRect TImage::VisibleRect() const {
  return parentWidget() ? QRect(-pos(), parentWidget()->size()).intersected(rect()) : rect();
}

void TImage::UpdateDividerStrip(int a, int b) {
  const QRect visible = VisibleRect();
  const int left = std::min(a, b) - 1, right = std::max(a, b) + 1;
  update(QRect(left, visible.top(), right + 1 - left, visible.height()).intersected(visible));
}

void TImage::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  // A scroll moves the drawn pixels along with the control, the divider's line and
  // the border between the two pictures with them; both belong where the parent's
  // column is.
  if (divider_ != kNoDivider && event->oldPos().x() != x())
    UpdateDividerStrip(divider_ - event->oldPos().x(), DividerColumn());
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
  const QRect device = DevicePatchArea();
  if (ratio_ == 1 || device.isEmpty()) return device;
  // Control pixels all of whose device pixels show the patch; past the drawn size there
  // is no picture to show instead.
  const int left = static_cast<int>(std::ceil(device.left() / ratio_ - 1e-9));
  const int top = static_cast<int>(std::ceil(device.top() / ratio_ - 1e-9));
  const int right =
      device.right() + 1 >= drawn_.width() ? width() : static_cast<int>((device.right() + 1) / ratio_ + 1e-9);
  const int bottom = device.bottom() + 1 >= drawn_.height()
                         ? height()
                         : static_cast<int>((device.bottom() + 1) / ratio_ + 1e-9);
  return right > left && bottom > top ? QRect(left, top, right - left, bottom - top) : QRect();
}

QRect TImage::DevicePatchArea() const {
  const QImage& image = picture_.DisplayImage();
  if (patch_.isNull() || image.isNull() || drawn_.isEmpty()) return {};
  // The device columns whose shown picture column (x × shown width ÷ drawn width,
  // truncated, as Stretch draws) falls inside the patch as shown; rows alike.
  const QRect shownPatch = orientation_.ShownRect(QRect(patchAt_, patch_.size()), image.size());
  const QSize shown = ShownSize();
  const int64_t pw = shown.width(), ph = shown.height(), cw = drawn_.width(), ch = drawn_.height();
  auto first = [](int64_t p, int64_t c, int64_t s) { return static_cast<int>((p * c + s - 1) / s); };
  const int left = first(shownPatch.x(), cw, pw), right = first(shownPatch.x() + shownPatch.width(), cw, pw);
  const int top = first(shownPatch.y(), ch, ph), bottom = first(shownPatch.y() + shownPatch.height(), ch, ph);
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
  // target: device pixels within the drawn size.
  const int w = target.width();
  const int h = target.height();
  if (scratch_.width() < w || scratch_.height() < h) {
    int newWidth = std::max(w, scratch_.width()), newHeight = std::max(h, scratch_.height());
    if (int64_t(newWidth) * newHeight * 4 > kScratchBytes) newWidth = w, newHeight = h;
    scratch_ = QImage(newWidth, newHeight, QImage::Format_RGB32);
    if (scratch_.isNull()) return false;  // out of memory: nothing is drawn
  }

  // Nearest pixel: device column x shows shown column x × shown width ÷ drawn width,
  // truncated; at an n-fold size that makes exact n × n blocks. Each stored axis
  // follows one shown axis, so a device pixel's byte in image is the sum of an offset
  // for its column and one for its row.
  const QImage& picture = picture_.DisplayImage();
  const QSize stored = picture.size();
  const QSize shown = orientation_.Shown(stored);
  const int64_t sw = shown.width(), sh = shown.height(), cw = drawn_.width(), ch = drawn_.height();
  // Pictures are BGR888 or Indexed8 only: TBitmap and the JPEG decoder make no other.
  const bool indexed = image.format() == QImage::Format_Indexed8;
  const std::ptrdiff_t pixelBytes = indexed ? 1 : 3, lineBytes = image.bytesPerLine();
  const bool swap = orientation_.SwapsSides();
  auto storedX = [&](int a) -> std::ptrdiff_t {
    return (orientation_.MirrorsX() ? stored.width() - 1 - a : a) - origin.x();
  };
  auto storedY = [&](int b) -> std::ptrdiff_t {
    return (orientation_.MirrorsY() ? stored.height() - 1 - b : b) - origin.y();
  };
  columns_.resize(static_cast<size_t>(w));
  for (int i = 0; i < w; ++i) {
    const int u = static_cast<int>((target.left() + i) * sw / cw);
    columns_[i] = swap ? storedY(u) * lineBytes : storedX(u) * pixelBytes;
  }

  uint32_t palette[256];
  if (indexed) {
    const QList<QRgb> table = image.colorTable();
    for (int i = 0; i < 256; ++i) palette[i] = 0xff000000u | (i < table.size() ? table[i] : 0u);
  }

  std::ptrdiff_t lastRow = -1;
  for (int j = 0; j < h; ++j) {
    auto* out = reinterpret_cast<uint32_t*>(scratch_.scanLine(j));
    const int v = static_cast<int>((target.top() + j) * sh / ch);
    const std::ptrdiff_t row = swap ? storedX(v) * pixelBytes : storedY(v) * lineBytes;
    if (row == lastRow) {
      // The rest of a block repeats the line above.
      std::memcpy(out, scratch_.constScanLine(j - 1), static_cast<size_t>(w) * 4);
      continue;
    }
    lastRow = row;
    const uchar* src = image.constBits() + row;
    const std::ptrdiff_t* col = columns_.data();
    if (indexed) {
      for (int i = 0; i < w; ++i) out[i] = palette[src[col[i]]];
    } else {
      for (int i = 0; i < w; ++i) {
        const uchar* p = src + col[i];
        out[i] = 0xff000000u | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
      }
    }
  }
  return true;
}

bool TImage::PaintArea(QPainter& painter, const QImage& image, QPoint origin, const QRect& target, bool picture) {
  const int bandRows = static_cast<int>(
      std::clamp<int64_t>(kScratchBytes / (int64_t(target.width()) * 4), 1, target.height()));
  for (int top = target.top(); top <= target.bottom(); top += bandRows) {
    const QRect band(target.left(), top, target.width(), std::min(bandRows, target.bottom() + 1 - top));
    if (!Stretch(image, origin, band)) return false;
    if (picture && screenColours_)
      for (int j = 0; j < band.height(); ++j)
        screenColours_(reinterpret_cast<uint32_t*>(scratch_.scanLine(j)), band.width());
    painter.drawImage(band.topLeft(), scratch_, QRect(0, 0, band.width(), band.height()));
  }
  return true;
}

bool TImage::PaintPicture(QPainter& painter, const QRect& target) {
  // The patch's pixels where it lies, the picture's around it.
  const QRect patched = target.intersected(DevicePatchArea());
  for (const QRect& rest : QRegion(target).subtracted(patched))
    if (!PaintArea(painter, picture_.DisplayImage(), QPoint(0, 0), rest)) return false;
  return patched.isEmpty() || PaintArea(painter, patch_, patchAt_, patched);
}

int TImage::DeviceDividerColumn() const {
  return static_cast<int>(std::lround(DividerColumn() * ratio_));
}

void TImage::paintEvent(QPaintEvent* event) {
  const QImage& image = picture_.DisplayImage();
  if (image.width() <= 0 || image.height() <= 0 || drawn_.isEmpty() || width() <= 0 || height() <= 0) return;
  if (devicePixelRatioF() != ratio_)  // a density change that no event announced
    QMetaObject::invokeMethod(
        this,
        [this] {
          if (devicePixelRatioF() != ratio_) DensityChanged();
        },
        Qt::QueuedConnection);
  QPainter painter(this);
  // Drawn in device pixels, so that no picture pixel is resampled on the way.
  if (ratio_ != 1) painter.scale(1 / ratio_, 1 / ratio_);
  const QRect drawn(QPoint(0, 0), drawn_);
  // A stand-in that no longer fits the picture is never read.
  const bool standIn = !standIn_.isNull() && standIn_.size() == image.size();
  const int split = !standIn ? INT_MIN : divider_ == kNoDivider ? INT_MAX : DeviceDividerColumn();
  QRegion beyond;
  for (const QRect& exposed : event->region()) {
    const QRect whole = DeviceCover(exposed.intersected(rect()), ratio_);
    const QRect target = whole.intersected(drawn);
    if (target != whole) beyond += QRegion(whole).subtracted(target);
    if (target.isEmpty()) continue;
    const int cut = std::clamp(split, target.left(), target.right() + 1);
    const QRect left(target.left(), target.top(), cut - target.left(), target.height());
    const QRect right(cut, target.top(), target.right() + 1 - cut, target.height());
    if (!left.isEmpty() && !PaintArea(painter, standIn_, QPoint(0, 0), left, standInIsPicture_)) return;
    if (!right.isEmpty() && !PaintPicture(painter, right)) return;
  }
  // The device pixels of the last control column or row that the drawn size leaves
  // over (a size that is no whole number of control pixels) show the pane's ground.
  if (!beyond.isEmpty()) {
    const QWidget* ground = parentWidget() ? parentWidget() : this;
    for (const QRect& rest : beyond)
      painter.fillRect(rest, ground->palette().color(ground->backgroundRole()));
  }
  painter.resetTransform();
  if (standIn && divider_ != kNoDivider) {
    // A light line between two dark ones reads on any picture.
    const QRect area = event->region().boundingRect();
    const int column = DividerColumn();
    painter.fillRect(QRect(column - 1, area.top(), 3, area.height()), QColor(0, 0, 0));
    painter.fillRect(QRect(column, area.top(), 1, area.height()), QColor(255, 255, 255));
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
