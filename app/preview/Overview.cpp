// SPDX-License-Identifier: GPL-3.0-or-later
#include "Overview.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "ScreenColours.h"

// One pane's overview: the fitted picture on the pane's background, over the view.
class TOverviewPane : public QWidget {
 public:
  explicit TOverviewPane(QWidget* parent) : QWidget(parent) {
    // Qt then leaves the background uncleared, so paintEvent has to fill the whole widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::CrossCursor);
    hide();
  }

  QImage image;
  QRect area;
  std::function<void(QPoint)> OnClick;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    if (!image.isNull()) painter.drawImage(area, image);
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && OnClick) OnClick(event->position().toPoint());
  }
};

TOverview::TOverview(QScrollArea& left, QScrollArea& right) : areas_{&left, &right} {
  pool_.setMaxThreadCount(1);
  relayout_.setSingleShot(true);
  relayout_.setInterval(100);  // a window being resized settles before it is smoothed again
  connect(&relayout_, &QTimer::timeout, this, [this] {
    Layout();
    Fill();
  });
  for (int i = 0; i < 2; ++i) {
    panes_[i] = new TOverviewPane(areas_[i]->viewport());
    panes_[i]->OnClick = [this](QPoint at) {
      // Without a fitted picture there is nothing to pick, and the divisions below would be by
      // zero.
      if (!OnPick || sources_[0].isNull() || fitted_.isEmpty()) return;
      const QRect area = FittedArea();
      // From the pane to the upright picture, aiming at the middle of the clicked pixel. For a
      // picture 4000 wide fitted to 1000, a click 100 pixels in gives 100.5 * 4000 / 1000 = 402.
      // Clicks on the background beside it are held at the picture's edge, here at most 3999.5.
      const QSize shown = orientation_.Shown(sources_[0].size());
      const double x =
          std::clamp((at.x() - area.x() + 0.5) * shown.width() / fitted_.width(), 0.0, shown.width() - 0.5);
      const double y =
          std::clamp((at.y() - area.y() + 0.5) * shown.height() / fitted_.height(), 0.0, shown.height() - 0.5);
      // The receiver gets the point in the stored picture, before any turning.
      OnPick(orientation_.StoredPoint(QPointF(x, y), sources_[0].size()));
    };
    areas_[i]->viewport()->installEventFilter(this);
  }
}

// Workers post their results to this object, so none may still be running when it goes.
TOverview::~TOverview() { pool_.waitForDone(); }

void TOverview::SetScreenColours(TImage::ScreenColours convert) {
  screenColours_ = std::move(convert);
  // Kept pictures are already converted and their key does not name the conversion, so they cannot
  // be used with another one.
  kept_.clear();
  Fill();
}

void TOverview::SetOrientation(TOrientation orientation) {
  if (orientation == orientation_) return;
  orientation_ = orientation;
  kept_.clear();
  // While hidden, only the orientation is noted; Show lays out when the overview opens.
  if (!visible_) return;
  Layout();
  Fill();
}

void TOverview::Show(const QImage& left, const QImage& right, bool rightIsPicture) {
  // Set before Layout, which takes the fit from the left picture's size.
  sources_[0] = left;
  sources_[1] = right;
  rightIsPicture_ = rightIsPicture;
  if (!visible_) {
    visible_ = true;
    Layout();
    for (TOverviewPane* pane : panes_) {
      pane->show();
      pane->raise();
    }
  }
  Fill();
}

void TOverview::Hide() {
  if (!visible_) return;
  visible_ = false;
  // A resize just before hiding would otherwise still lay out the hidden panes.
  relayout_.stop();
  for (TOverviewPane* pane : panes_) {
    pane->hide();
    pane->image = QImage();
  }
  sources_[0] = sources_[1] = QImage();
  kept_.clear();
}

// Centred in the right viewport, and used for both panes, so the two pictures lie at the same
// place. A fit of 800 × 400 in a view of 800 × 600 starts at y = 100.
QRect TOverview::FittedArea() const {
  const QSize view = areas_[1]->viewport()->size();
  return QRect(QPoint((view.width() - fitted_.width()) / 2, (view.height() - fitted_.height()) / 2), fitted_);
}

bool TOverview::Smoothing() const { return !pending_.empty(); }

void TOverview::Layout() {
  // The smaller width and height of the two viewports, so that one size fits both panes.
  QSize view = areas_[0]->viewport()->size().boundedTo(areas_[1]->viewport()->size());
  const QSize picture = orientation_.Shown(sources_[0].size());
  if (picture.isEmpty() || view.isEmpty()) {
    scale_ = 1;
    fitted_ = QSize();
  } else {
    // Never enlarged: a picture that fits already is shown at its own size.
    scale_ =
        std::min({1.0, double(view.width()) / picture.width(), double(view.height()) / picture.height()});
    // A picture of 4000 × 3000 in 800 × 500 gets the scale 1/6 and becomes 667 × 500. A very thin
    // one could round to 0, so each side keeps at least one pixel.
    fitted_ = QSize(std::max(1, int(std::lround(picture.width() * scale_))),
                    std::max(1, int(std::lround(picture.height() * scale_))));
  }
  for (int i = 0; i < 2; ++i) {
    panes_[i]->setGeometry(areas_[i]->viewport()->rect());
    panes_[i]->area = FittedArea();
    panes_[i]->update();
  }
}

// The pointer leads into kept_ and holds only until that list changes; Fill copies the image at
// once.
const QImage* TOverview::Find(int64_t key) const {
  for (const Smoothed& s : kept_)
    if (s.key == key && s.size == fitted_ && s.exif == orientation_.Exif()) return &s.image;
  return nullptr;
}

void TOverview::Fill() {
  if (!visible_) return;
  // Device pixels: the overview is sharp on a high-density screen too.
  const qreal ratio = panes_[1]->devicePixelRatioF();
  // Scaled in the stored orientation, then turned: only the small picture is copied.
  const TOrientation orientation = orientation_;
  // fitted_ is upright but the scaling is done on the stored picture, so the sides are swapped
  // back for a quarter turn: 300 × 400 at ratio 2 is 600 × 800 upright, and 800 × 600 to scale to.
  const QSize size = orientation.Shown(fitted_ * ratio);
  for (int i = 0; i < 2; ++i) {
    const QImage& source = sources_[i];
    TOverviewPane* pane = panes_[i];
    pane->update();
    if (source.isNull() || size.isEmpty()) {
      pane->image = QImage();
      continue;
    }
    // The left is always a picture; a right image that is not one keeps its colours unconverted.
    const TImage::ScreenColours convert = i == 0 || rightIsPicture_ ? screenColours_ : nullptr;
    const int64_t key = source.cacheKey();
    if (const QImage* kept = Find(key)) {
      pane->image = *kept;
      continue;
    }
    if (int64_t(source.width()) * source.height() <= kAtOnce) {
      kept_.push_back({key, fitted_, orientation.Exif(),
                       orientation.ShownImage(source.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation))});
      ToScreenColours(convert, kept_.back().image);
      kept_.back().image.setDevicePixelRatio(ratio);
      pane->image = kept_.back().image;
      continue;
    }
    // A rough version to look at until the smooth one arrives from the worker.
    pane->image = orientation.ShownImage(source.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    ToScreenColours(convert, pane->image);
    pane->image.setDevicePixelRatio(ratio);
    const QSize fit = fitted_;
    const int exif = orientation.Exif();
    auto same = [&](const Smoothed& s) { return s.key == key && s.size == fit && s.exif == exif; };
    // Fill runs again while a worker is busy, so a picture already being smoothed for this fit and
    // orientation is not started twice.
    if (std::any_of(pending_.begin(), pending_.end(), same)) continue;
    pending_.push_back({key, fit, exif, {}});
    // Everything the worker needs is copied into the call; it uses this only as the address for
    // its result, never reading members that may change meanwhile.
    pool_.start([this, source, key, fit, exif, size, ratio, convert, orientation] {
      QImage smooth = orientation.ShownImage(source.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
      ToScreenColours(convert, smooth);
      smooth.setDevicePixelRatio(ratio);
      QMetaObject::invokeMethod(
          this,
          [this, key, fit, exif, smooth] {
            // Removed even if the result is no longer wanted; otherwise Smoothing would stay true
            // and the same request could never start again.
            pending_.erase(std::remove_if(pending_.begin(), pending_.end(),
                                          [&](const Smoothed& s) {
                                            return s.key == key && s.size == fit && s.exif == exif;
                                          }),
                           pending_.end());
            // A later fit or orientation asked for another.
            if (!visible_ || fit != fitted_ || exif != orientation_.Exif()) return;
            kept_.push_back({key, fit, exif, smooth});
            if (kept_.size() > 4) kept_.erase(kept_.begin());
            // Finds the picture just kept and puts it in its pane in place of the rough one.
            Fill();
          },
          Qt::QueuedConnection);
    });
  }
  // The oldest go first. Returning to one of the last four combinations of picture, fit and
  // orientation needs no scaling.
  if (kept_.size() > 4) kept_.erase(kept_.begin(), kept_.end() - 4);
}

// The panes cover their viewports at once, while the fit waits for relayout_, which each further
// resize starts anew. The event itself is passed on.
bool TOverview::eventFilter(QObject* watched, QEvent* event) {
  if (visible_ && event->type() == QEvent::Resize) {
    for (int i = 0; i < 2; ++i)
      if (watched == areas_[i]->viewport()) panes_[i]->setGeometry(areas_[i]->viewport()->rect());
    relayout_.start();
  }
  return QObject::eventFilter(watched, event);
}
