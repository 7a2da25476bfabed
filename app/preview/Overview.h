// SPDX-License-Identifier: GPL-3.0-or-later
// The overview: the whole picture fitted into each pane, smoothed, over the pane's own
// view (which stays as it was underneath). A click names the picture point under it.
#pragma once

#include <QImage>
#include <QObject>
#include <QPointF>
#include <QRect>
#include <QThreadPool>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include "ImageControl.h"

class QScrollArea;
class TOverviewPane;

class TOverview : public QObject {
  Q_OBJECT
 public:
  // Pictures up to this many pixels are smoothed at once; larger ones on a worker,
  // shown coarse meanwhile.
  static constexpr int64_t kAtOnce = int64_t(1) << 20;

  TOverview(QScrollArea& left, QScrollArea& right);
  // Waits for the smoothing under way.
  ~TOverview() override;

  bool Visible() const { return visible_; }
  // Shows these pictures (one size) fitted into the panes; again to change them. The
  // right one may be a map (rightIsPicture false), shown in its own colours.
  void Show(const QImage& left, const QImage& right, bool rightIsPicture = true);
  // How the pictures' colours become the screen's (see TImage::SetScreenColours).
  void SetScreenColours(TImage::ScreenColours convert);
  // How the pictures are turned to be shown, as in the panes (see TImage::SetOrientation).
  void SetOrientation(TOrientation orientation);
  void Hide();
  // The scale from picture to overview (at most 1) and where the fitted picture lies
  // in a pane's viewport.
  double Scale() const { return scale_; }
  QRect FittedArea() const;
  // True while a pane shows a coarse stand-in for its smoothed picture.
  bool Smoothing() const;

  // A click on either pane at this picture point (in stored picture pixels).
  std::function<void(QPointF)> OnPick;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Smoothed {
    int64_t key = 0;
    QSize size;  // fitted, as shown
    int exif = 1;  // the orientation it is shown in
    QImage image;
  };
  void Layout();
  // Gives each pane its picture at the current fit: kept, made here, or coarse until
  // the worker's lands.
  void Fill();
  const QImage* Find(int64_t key) const;

  QScrollArea* areas_[2];
  TOverviewPane* panes_[2];
  QImage sources_[2];
  bool rightIsPicture_ = true;
  TImage::ScreenColours screenColours_;
  TOrientation orientation_;
  bool visible_ = false;
  double scale_ = 1;
  QSize fitted_;
  QTimer relayout_;
  QThreadPool pool_;
  // Smoothed pictures, the latest last, and those being smoothed.
  std::vector<Smoothed> kept_;
  std::vector<Smoothed> pending_;
};
