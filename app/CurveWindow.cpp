// SPDX-License-Identifier: GPL-3.0-or-later
#include "CurveWindow.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QLineSeries>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QValueAxis>
#include <algorithm>
#include <cmath>

namespace {
// Charts JPEG size and score over the qualities 1 to 100 and turns a click into a picked quality.
// SetPoint stores into points_ and starts a short timer; Redraw then rebuilds both series, the
// unit and the axes from the whole array and ends in ShowCurrent, which places the marker line,
// the dot and the readout. SetCurrentQuality goes straight to ShowCurrent, since it changes no
// curve data. Drawn positions hold only for the last redraw, so PositionOf first carries out one
// that is still waiting.
QString Grouped(int64_t bytes) { return QLocale(QLocale::Japanese, QLocale::Japan).toString(qlonglong(bytes)); }
}  // namespace

// points_ has 101 entries so that a quality is its own index; the loops start at 1 and pass over
// entry 0.
TCurveWindow::TCurveWindow(QWidget* parent) : QWidget(parent, Qt::Window), points_(101) {
  setWindowTitle(tr("サイズ曲線"));
  resize(720, 440);
  // A window of its own closes as the dialogs do, and as the main window does.
  for (const QKeySequence& key : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)})
    connect(new QShortcut(key, this), &QShortcut::activated, this, &QWidget::close);

  chart_ = new QChart;
  chart_->legend()->setAlignment(Qt::AlignBottom);
  sizes_ = new QLineSeries;
  sizes_->setName(tr("JPEG のサイズ"));
  sizes_->setPointsVisible(true);
  scores_ = new QLineSeries;
  scores_->setName(tr("SSIMULACRA 2"));
  scores_->setPointsVisible(true);
  marker_ = new QLineSeries;
  QPen dashed(QColor(120, 120, 120));
  dashed.setStyle(Qt::DashLine);
  marker_->setPen(dashed);
  currentDot_ = new QScatterSeries;
  currentDot_->setMarkerSize(11);
  currentDot_->setColor(QColor(220, 60, 40));
  for (QAbstractSeries* series : {static_cast<QAbstractSeries*>(sizes_), static_cast<QAbstractSeries*>(scores_),
                                  static_cast<QAbstractSeries*>(marker_), static_cast<QAbstractSeries*>(currentDot_)})
    chart_->addSeries(series);

  qualityAxis_ = new QValueAxis;
  qualityAxis_->setTitleText(tr("画質"));
  qualityAxis_->setRange(0, 100);
  qualityAxis_->setTickCount(11);
  qualityAxis_->setLabelFormat("%d");
  bytesAxis_ = new QValueAxis;
  scoreAxis_ = new QValueAxis;
  scoreAxis_->setTitleText(tr("SSIMULACRA 2"));
  scoreAxis_->setLabelFormat("%d");
  chart_->addAxis(qualityAxis_, Qt::AlignBottom);
  chart_->addAxis(bytesAxis_, Qt::AlignLeft);
  chart_->addAxis(scoreAxis_, Qt::AlignRight);
  // A series can attach to an axis only when both already belong to the chart, so this follows
  // addSeries and addAxis.
  for (QAbstractSeries* series : {static_cast<QAbstractSeries*>(sizes_), static_cast<QAbstractSeries*>(marker_),
                                  static_cast<QAbstractSeries*>(currentDot_)}) {
    series->attachAxis(qualityAxis_);
    series->attachAxis(bytesAxis_);
  }
  scores_->attachAxis(qualityAxis_);
  scores_->attachAxis(scoreAxis_);
  // The marker and the dot have no series name, so their legend entries would be blank.
  for (QAbstractSeries* series : {static_cast<QAbstractSeries*>(marker_), static_cast<QAbstractSeries*>(currentDot_)})
    for (QLegendMarker* legend : chart_->legend()->markers(series)) legend->setVisible(false);

  redraw_ = new QTimer(this);
  redraw_->setSingleShot(true);
  redraw_->setInterval(40);
  connect(redraw_, &QTimer::timeout, this, &TCurveWindow::Redraw);

  view_ = new QChartView(chart_);
  view_->setRenderHint(QPainter::Antialiasing);
  // A graphics view gets its mouse events through its viewport, so the filter sits there and not
  // on the view.
  view_->viewport()->installEventFilter(this);
  view_->viewport()->setCursor(Qt::PointingHandCursor);
  readout_ = new QLabel;
  status_ = new QLabel;
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(view_, 1);
  layout->addWidget(readout_);
  layout->addWidget(status_);
  // Must stay last: Clear redraws, which uses the series, axes, timer and readout created above.
  Clear(true);
}

// Forgets the points but keeps the current quality, the status line and the empty note. It redraws
// at once, without waiting for the timer.
void TCurveWindow::Clear(bool scores) {
  for (int q = 1; q <= 100; ++q) points_[q] = judge::CurvePoint{q};
  scoresOn_ = scores;
  scores_->setVisible(scores);
  scoreAxis_->setVisible(scores);
  for (QLegendMarker* legend : chart_->legend()->markers(scores_)) legend->setVisible(scores);
  Redraw();
}

// A quality outside 1 to 100 is dropped, which keeps the index in bounds; a second point for the
// same quality replaces the first.
void TCurveWindow::SetPoint(const judge::CurvePoint& point) {
  if (point.quality < 1 || point.quality > 100) return;
  points_[point.quality] = point;
  ScheduleRedraw();
}

void TCurveWindow::ScheduleRedraw() {
  // A running timer is not restarted, so a steady stream of points still gets drawn about every 40
  // ms instead of putting the redraw off again and again.
  if (!redraw_->isActive()) redraw_->start();
}

// Any number is accepted here; outside 1 to 100, as with the initial 0, ShowCurrent clears the
// marker, the dot and the readout.
void TCurveWindow::SetCurrentQuality(int quality) {
  current_ = quality;
  ShowCurrent();
}

void TCurveWindow::SetStatus(const QString& text) { status_->setText(text); }

void TCurveWindow::SetEmptyNote(const QString& text) {
  emptyNote_ = text;
  Redraw();
}

QString TCurveWindow::Status() const { return status_->text(); }

void TCurveWindow::Redraw() {
  // Cancels a scheduled redraw, since this one already covers its points.
  redraw_->stop();
  QList<QPointF> sizes, scores;
  int64_t most = 0;
  // Starting from 0 means that only negative scores can push the score axis below zero.
  double least = 0;
  for (int q = 1; q <= 100; ++q) {
    if (points_[q].HasBytes()) most = std::max(most, points_[q].bytes);
    if (points_[q].HasScore()) least = std::min(least, points_[q].score);
  }
  // The size axis counts in bytes, KB or MB, whichever keeps its labels short.
  QString unitName = tr("バイト");
  unit_ = 1;
  // The larger unit starts at ten of it: 9000 stays in bytes, while 300000 becomes about 293 KB.
  if (most >= 10 * 1024 * 1024) {
    unit_ = 1024.0 * 1024.0;
    unitName = "MB";
  } else if (most >= 10 * 1024) {
    unit_ = 1024.0;
    unitName = "KB";
  }
  // Needs a pass of its own after the unit is chosen, because Scaled divides by unit_.
  for (int q = 1; q <= 100; ++q) {
    if (points_[q].HasBytes()) sizes.append(QPointF(q, Scaled(points_[q].bytes)));
    if (points_[q].HasScore()) scores.append(QPointF(q, points_[q].score));
  }
  sizes_->replace(sizes);
  scores_->replace(scores);
  // Until a size is known the axes have nothing to count: no labels, a sentence instead.
  const bool empty = most == 0;
  chart_->setTitle(empty ? emptyNote_ : QString());
  bytesAxis_->setLabelsVisible(!empty);
  scoreAxis_->setLabelsVisible(!empty);
  bytesAxis_->setTitleText(tr("JPEG のサイズ (%1)").arg(unitName));
  bytesAxis_->setLabelFormat(unit_ > 1024 ? "%.1f" : "%.0f");
  // Leaves 5% of headroom above the largest size; an empty chart gets 0 to 1 so that the range is
  // not zero high.
  bytesAxis_->setRange(0, empty ? 1.0 : Scaled(most) * 1.05);
  // This may change the range and the tick count, so the score axis reads the count only
  // afterwards.
  bytesAxis_->applyNiceNumbers();
  // The score axis shares the size axis's grid lines: as many ticks, a round step, 100
  // at the top and every tick labelled, the bottom one too.
  const int steps = std::max(1, bytesAxis_->tickCount() - 1);
  double step = 5;
  // Takes the first step whose bottom tick reaches the lowest score. With 5 steps and a lowest
  // score of -30, a step of 25 ends at -25, too high, so 50 is taken and the axis runs from -150
  // to 100. If none reaches, 500 stays.
  for (double round : {5.0, 10.0, 20.0, 25.0, 50.0, 100.0, 200.0, 500.0}) {
    step = round;
    if (100.0 - step * steps <= least) break;
  }
  scoreAxis_->setTickType(QValueAxis::TicksFixed);
  scoreAxis_->setTickCount(steps + 1);
  scoreAxis_->setRange(100.0 - step * steps, 100.0);
  ShowCurrent();
}

// Reads unit_ and the top of the size axis, so after a change of data it has to run once Redraw
// has set both. The lists start empty, so whatever is not filled in gets erased.
void TCurveWindow::ShowCurrent() {
  QList<QPointF> line, dot;
  QString text;
  if (current_ >= 1 && current_ <= 100) {
    line = {QPointF(current_, 0), QPointF(current_, bytesAxis_->max())};
    const judge::CurvePoint& point = points_[current_];
    if (point.HasBytes()) dot.append(QPointF(current_, Scaled(point.bytes)));
    if (!point.HasBytes())
      text = tr("画質 %1").arg(current_);
    else if (scoresOn_ && point.HasScore())
      text = tr("画質 %1: %2 バイト、SSIMULACRA 2 %3").arg(current_).arg(Grouped(point.bytes)).arg(point.score, 0, 'f', 2);
    else
      text = tr("画質 %1: %2 バイト").arg(current_).arg(Grouped(point.bytes));
  }
  marker_->replace(line);
  currentDot_->replace(dot);
  readout_->setText(text);
}

QPoint TCurveWindow::PositionOf(int quality) {
  if (redraw_->isActive()) Redraw();
  const judge::CurvePoint& point = points_[std::clamp(quality, 1, 100)];
  QPointF at = chart_->mapToPosition(QPointF(quality, point.HasBytes() ? Scaled(point.bytes) : 0), sizes_);
  // Without a known size there is no point to aim at, so the middle of the plot's height stands
  // in.
  if (!point.HasBytes()) at.setY(chart_->plotArea().center().y());
  return view_->mapFromScene(chart_->mapToScene(at));
}

bool TCurveWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == view_->viewport() && event->type() == QEvent::MouseButtonPress) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    // The press arrives in viewport pixels and must pass through the scene into chart coordinates
    // before it can be compared with plotArea.
    const QPointF at = chart_->mapFromScene(view_->mapToScene(mouse->position().toPoint()));
    // Anywhere in the plot picks the quality below the pointer, so a point need not
    // be hit exactly.
    if (mouse->button() == Qt::LeftButton && chart_->plotArea().contains(at)) {
      const double quality = chart_->mapToValue(at, sizes_).x();
      // Rounds to the nearest quality, so 74.6 gives 75; the clamp turns a click at 0.3 into 1.
      emit QualityClicked(std::clamp(static_cast<int>(std::lround(quality)), 1, 100));
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TCurveWindow::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  emit Closed();
}
