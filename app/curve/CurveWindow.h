// SPDX-License-Identifier: GPL-3.0-or-later
// The size curve's window: the JPEG's size over the qualities (and the score on a
// second axis), the current quality marked; a click picks a quality. Comparing both
// encoders, it charts the score against the size for each, so that what one saves over
// the other at the same score shows.
#pragma once

#include <QList>
#include <QPointF>
#include <QWidget>
#include <vector>

#include "Curve.h"

class QChart;
class QCheckBox;
class QChartView;
class QLabel;
class QLineSeries;
class QScatterSeries;
class QStackedWidget;
class QTimer;
class QValueAxis;

// A score axis over the scores from least to most: a round step (1, 2, 2.5 or 5 times a
// power of ten), at most 8 of them, the ends on the step with a little room beyond the
// points, the top no higher than 100 for scores that stay below it.
struct ScoreAxisRange {
  double low = 0, high = 100, step = 20;
  int steps = 5;
};
ScoreAxisRange ScoreAxisFor(double least, double most);

class TCurveWindow : public QWidget {
  Q_OBJECT
 public:
  explicit TCurveWindow(QWidget* parent);

  // A new curve begins: nothing known yet; the score axis shown when scores are on.
  void Clear(bool scores);
  void SetPoint(const judge::CurvePoint& point);
  void SetCurrentQuality(int quality);
  // The line below the chart: the curve's progress, or why it stopped.
  void SetStatus(const QString& text);
  // The sentence an empty chart shows in place of its curve.
  void SetEmptyNote(const QString& text);
  // Compares the encoders (score against size) or not; the curve's own points are the
  // current encoder's, the other's come through SetOtherPoint. Clears the other's.
  void SetComparison(bool on, jpegcodec::Encoder current);
  void SetOtherPoint(const judge::CurvePoint& point);

  // Where the size point of a quality is drawn, in the chart view's viewport.
  QPoint PositionOf(int quality);
  // The chart shown: sizes over the qualities, or the encoders compared.
  QChartView* View() const { return comparing_ ? compareView_ : view_; }
  int CurrentQuality() const { return current_; }
  const judge::CurvePoint& Point(int quality) const { return points_[quality]; }
  const judge::CurvePoint& OtherPoint(int quality) const { return others_[quality]; }
  bool Comparing() const { return comparing_; }
  // Sizes (in the size axis's unit) and scores charted for an encoder while comparing.
  QList<QPointF> Charted(jpegcodec::Encoder encoder);
  QString Status() const;
  // The score axis of the chart shown.
  QValueAxis* ScoreAxis() const { return comparing_ ? compareScoreAxis_ : scoreAxis_; }

  QCheckBox* BothEncoders = nullptr;

 signals:
  void QualityClicked(int quality);
  void BothEncodersToggled(bool on);
  void Closed();

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Points come in bursts: the chart is redrawn once for each burst.
  void ScheduleRedraw();
  void Redraw();
  void ShowCurrent();
  void RedrawComparison(int64_t most);
  // The unit of the size axis for sizes up to most: bytes, KB or MB.
  QString ChooseUnit(int64_t most);
  // While comparing: the size the other encoder needs for this score, interpolated
  // between its qualities; -1 when its curve does not reach it.
  double OtherBytesAt(double score) const;
  // The current encoder's quality whose size lies nearest to these bytes.
  int QualityNearest(double bytes) const;
  double Scaled(int64_t bytes) const { return double(bytes) / unit_; }

  QChart* chart_ = nullptr;
  QChartView* view_ = nullptr;
  QLineSeries* sizes_ = nullptr;
  QLineSeries* scores_ = nullptr;
  QLineSeries* marker_ = nullptr;     // a vertical line at the current quality
  QScatterSeries* currentDot_ = nullptr;
  // While comparing: score against size, one line an encoder.
  QChart* compareChart_ = nullptr;
  QChartView* compareView_ = nullptr;
  QStackedWidget* charts_ = nullptr;
  QLineSeries* encoderLines_[2] = {};
  QScatterSeries* compareDot_ = nullptr;
  QValueAxis* compareBytesAxis_ = nullptr;
  QValueAxis* compareScoreAxis_ = nullptr;
  QValueAxis* qualityAxis_ = nullptr;
  QValueAxis* bytesAxis_ = nullptr;
  QValueAxis* scoreAxis_ = nullptr;
  QLabel* readout_ = nullptr;  // the current quality's numbers
  QLabel* status_ = nullptr;
  QTimer* redraw_ = nullptr;

  std::vector<judge::CurvePoint> points_;
  std::vector<judge::CurvePoint> others_;  // the other encoder's, while comparing
  bool comparing_ = false;
  jpegcodec::Encoder encoder_ = jpegcodec::Encoder::Standard;
  bool scoresOn_ = true;
  int current_ = 0;
  double unit_ = 1;  // bytes per unit of the size axis
  QString emptyNote_;
};
