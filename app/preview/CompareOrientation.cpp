// SPDX-License-Identifier: GPL-3.0-or-later
// A picture tagged to be shown turned or mirrored: both panes, the maps on them and the
// overview are drawn upright, as other viewers show it. The pictures, the encoder, the
// scores and the saved JPEG keep the stored orientation (and the JPEG its tag).
#include <QAction>
#include <QCoreApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <cmath>
#include <utility>

#include "CompareView.h"
#include "ImageControl.h"
#include "Orientation.h"
#include "Overview.h"
#include "WindowRoles.h"

void TCompareView::SetSourceOrientation(int exif) {
  sourceExif_ = TOrientation(exif).Exif();
  ApplyOrientation(false);
}

void TCompareView::SetFollowOrientation(bool follow) {
  if (follow == followOrientation_) return;
  followOrientation_ = follow;
  ApplyOrientation(true);
}

void TCompareView::ApplyOrientation(bool refit) {
  const TOrientation orientation(followOrientation_ ? sourceExif_ : 1);
  for (auto [view, pane] :
       {std::pair{form_.OriginalView(), form_.OriginalPane()}, std::pair{form_.JpegView(), form_.JpegPane()}}) {
    if (!refit) {
      pane->SetOrientation(orientation);
      continue;
    }
    QScrollBar* bars[2] = {view->horizontalScrollBar(), view->verticalScrollBar()};
    const QSize size = view->viewport()->size();
    const QPoint middle = pane->PicturePixelAt(
        QPointF(pane->mapFrom(view->viewport(), QPoint(0, 0))) + QPointF(size.width() / 2.0, size.height() / 2.0));
    pane->SetOrientation(orientation);
    form_.FitPane(pane);
    if (middle.x() < 0) continue;
    // The scroll bars take the new size through a queued call; their ranges must be
    // final before the position is clamped into them.
    QCoreApplication::sendPostedEvents(view, QEvent::MetaCall);
    const QSize now = view->viewport()->size();
    const QPointF centre = pane->ControlPoint(QPointF(middle) + QPointF(0.5, 0.5));
    bars[0]->setValue(static_cast<int>(std::lround(centre.x() - now.width() / 2.0)));
    bars[1]->setValue(static_cast<int>(std::lround(centre.y() - now.height() / 2.0)));
  }
  overview_->SetOrientation(orientation);
  inspected_ = {-1, -1};
  Apply();
}

QString TCompareView::OrientationText() const {
  if (sourceExif_ == 1) return {};
  if (!followOrientation_) return tr("保存された向きで表示（EXIF の向きは無視）");
  static const char* const kTurned[9] = {
      nullptr,
      nullptr,
      QT_TR_NOOP("EXIF の向きで左右反転"),
      QT_TR_NOOP("EXIF の向きで 180° 回転"),
      QT_TR_NOOP("EXIF の向きで上下反転"),
      QT_TR_NOOP("EXIF の向きで左右反転し反時計回りに 90° 回転"),
      QT_TR_NOOP("EXIF の向きで時計回りに 90° 回転"),
      QT_TR_NOOP("EXIF の向きで左右反転し時計回りに 90° 回転"),
      QT_TR_NOOP("EXIF の向きで反時計回りに 90° 回転"),
  };
  return tr(kTurned[sourceExif_]);
}
