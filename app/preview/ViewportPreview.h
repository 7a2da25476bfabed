// SPDX-License-Identifier: GPL-3.0-or-later
// The preview that follows the user's hand on the quality slider: the part of the
// picture the right pane shows is encoded at once, the whole picture off the
// window's thread; the caption, the bytes and the save follow when it lands.
#pragma once

#include <QImage>
#include <QObject>
#include <QPoint>
#include <QThreadPool>
#include <QTimer>
#include <functional>
#include <memory>

#include "JpegCodec.h"
#include "Work.h"

class QLabel;
class TWindowRoles;
class TPicture;

class TViewportPreview : public QObject {
  Q_OBJECT
 public:
  explicit TViewportPreview(TWindowRoles& form);
  // Cancels the encode under way and waits for its thread.
  ~TViewportPreview() override;

  // True once after the user's own action on the slider (a drag of its handle, the
  // wheel, its keys, a click on its groove) moved it; the slider's change asks.
  bool TakeSliderAction();

  // The right pane shows the visible part of the encoder's picture at the encoder's
  // settings; the whole picture is encoded in the background and lands later.
  void Follow();
  // Drops the encode under way and the visible part shown for it (a preview made
  // here and now replaces them).
  void Cancel();
  bool Pending() const { return static_cast<bool>(current_); }
  // Lands the encode under way now: waits for it, or runs it here when it has not
  // started. Throws what the encode threw.
  void Finish();

  // Runs a background task; tests replace it to decide when tasks run.
  std::function<void(std::function<void()>)> Runner;

 signals:
  // Pending() changed: a visible part went up ahead of its whole picture, or the
  // wait ended.
  void PendingChanged();

 private:
  struct Job;
  // The picture's visible part as its whole JPEG shows it, and where it lies.
  QImage PreviewVisible(const QImage& picture, const jpegcodec::Options& options, QPoint& at) const;
  // Stops the encode under way and forgets it; the pane and the status line stay.
  void Drop();
  // Hands the pending whole-picture encode to the runner.
  void Start();
  void ViewMoved();
  // Previews the visible part again when the view left the part previewed.
  void FollowView();
  void Land(const std::shared_ptr<Job>& job);
  // Ends the pending state: the status line forgets it.
  void Settle();
  void ShowProgress();
  // What the right pane shows, in its image control's pixels and in picture pixels.
  QRect VisibleArea() const;
  QRect VisiblePart() const;

  TWindowRoles& form_;
  QLabel* status_ = nullptr;
  // How long the hand rests on the slider before the whole picture is encoded.
  static constexpr int kRestMs = 120;
  QTimer rest_;
  // How long the view rests before a part it brought into view is previewed.
  static constexpr int kViewSettleMs = 40;
  QTimer viewMoved_;
  QTimer progress_;
  QThreadPool pool_;
  // Whole pictures encoded in the background land through here: only the newest.
  work::Latest landings_;
  std::shared_ptr<Job> current_;
  bool sliderAction_ = false;
};
