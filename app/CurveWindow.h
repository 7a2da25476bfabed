// SPDX-License-Identifier: GPL-3.0-or-later
// The size curve's window: the JPEG's size over the qualities (and the score on a
// second axis), the current quality marked; a click picks a quality.
#pragma once

#include <QPointF>
#include <QWidget>
#include <vector>

#include "Curve.h"

class QChart;
class QChartView;
class QLabel;
class QLineSeries;
class QScatterSeries;
class QTimer;
class QValueAxis;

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

  // Where the size point of a quality is drawn, in the chart view's viewport.
  QPoint PositionOf(int quality);
  QChartView* View() const { return view_; }
  int CurrentQuality() const { return current_; }
  const judge::CurvePoint& Point(int quality) const { return points_[quality]; }
  QString Status() const;

 signals:
  void QualityClicked(int quality);
  void Closed();

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Points come in bursts: the chart is redrawn once for each burst.
  void ScheduleRedraw();
  void Redraw();
  void ShowCurrent();
  double Scaled(int64_t bytes) const { return double(bytes) / unit_; }

  QChart* chart_ = nullptr;
  QChartView* view_ = nullptr;
  QLineSeries* sizes_ = nullptr;
  QLineSeries* scores_ = nullptr;
  QLineSeries* marker_ = nullptr;     // a vertical line at the current quality
  QScatterSeries* currentDot_ = nullptr;
  QValueAxis* qualityAxis_ = nullptr;
  QValueAxis* bytesAxis_ = nullptr;
  QValueAxis* scoreAxis_ = nullptr;
  QLabel* readout_ = nullptr;  // the current quality's numbers
  QLabel* status_ = nullptr;
  QTimer* redraw_ = nullptr;

  std::vector<judge::CurvePoint> points_;
  bool scoresOn_ = true;
  int current_ = 0;
  double unit_ = 1;  // bytes per unit of the size axis
  QString emptyNote_;
};
