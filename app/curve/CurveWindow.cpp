// SPDX-License-Identifier: GPL-3.0-or-later
#include "CurveWindow.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QSignalBlocker>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QShortcut>
#include <QStackedWidget>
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

#include "JpegOptions.h"

namespace {
QString Grouped(int64_t bytes) { return QLocale(QLocale::Japanese, QLocale::Japan).toString(qlonglong(bytes)); }

// The index into encoderLines_ and the line colours: 1 for Compact, 0 for anything else.
int EncoderIndex(jpegcodec::Encoder encoder) { return encoder == jpegcodec::Encoder::Compact ? 1 : 0; }
jpegcodec::Encoder Other(jpegcodec::Encoder encoder) {
  return encoder == jpegcodec::Encoder::Compact ? jpegcodec::Encoder::Standard : jpegcodec::Encoder::Compact;
}
QString EncoderName(jpegcodec::Encoder encoder) {
  // The name is looked up in the encoder dialog's translation context, so it needs no translation
  // of its own here.
  return QCoreApplication::translate("TEncoderDialog", jpegcodec::NamesOf(encoder).shown);
}
}  // namespace

namespace {
// Whole numbers unless the step has a fraction.
QString LabelFormat(double step) { return step == std::floor(step) ? "%d" : step * 2 == std::floor(step * 2) ? "%.1f" : "%.2f"; }
}  // namespace

// Picks the smallest step of the form 1, 2, 2.5 or 5 times a power of ten that covers the padded
// scores in at most 8 steps. Scores from 30 to 90 are padded by 2.4 to 27.6 and 92.4; a step of 5
// would need 14 steps, so 10 is taken, giving 20 to 100 in 8 steps.
ScoreAxisRange ScoreAxisFor(double least, double most) {
  // No scores (or none finite): the scale's whole span.
  if (!(least <= most) || !std::isfinite(least) || !std::isfinite(most)) return {};
  // The minimum of 0.5 gives a single score, or equal ones, an axis with some height: 50 alone
  // spans 49.5 to 50.5 before rounding.
  const double pad = std::max(0.5, (most - least) * 0.04);
  const double low = least - pad;
  // Padding does not push the axis past 100 unless a score is itself above it: 99.8 gives 100, not
  // 100.3.
  const double high = most <= 100 ? std::min(most + pad, 100.0) : most + pad;
  // Has no upper bound, but ends for finite scores: the step grows until the range fits into a few
  // of them.
  for (double power = 0.1;; power *= 10) {
    for (const double mantissa : {1.0, 2.0, 2.5, 5.0}) {
      const double step = mantissa * power;
      const double bottom = std::floor(low / step) * step;
      const double top = std::ceil(high / step) * step;
      // The division can land just beside a whole number, so it is rounded, not truncated.
      const int steps = std::max(1, static_cast<int>(std::lround((top - bottom) / step)));
      if (steps <= 8) return {bottom, top, step, steps};
    }
  }
}

// Both lists have 101 slots so that a quality is its own index; slot 0 is not used.
TCurveWindow::TCurveWindow(QWidget* parent) : QWidget(parent, Qt::Window), points_(101), others_(101) {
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
  // The chart takes ownership of the series added to it, and the chart view further down takes
  // ownership of the chart.
  for (QAbstractSeries* series : {static_cast<QAbstractSeries*>(sizes_), static_cast<QAbstractSeries*>(scores_),
                                  static_cast<QAbstractSeries*>(marker_), static_cast<QAbstractSeries*>(currentDot_)})
    chart_->addSeries(series);

  qualityAxis_ = new QValueAxis;
  qualityAxis_->setTitleText(tr("画質"));
  qualityAxis_->setRange(0, 100);
  // Eleven ticks over 0 to 100 put one at each tenth quality.
  qualityAxis_->setTickCount(11);
  qualityAxis_->setLabelFormat("%d");
  bytesAxis_ = new QValueAxis;
  scoreAxis_ = new QValueAxis;
  scoreAxis_->setTitleText(tr("SSIMULACRA 2"));
  scoreAxis_->setLabelFormat("%d");
  chart_->addAxis(qualityAxis_, Qt::AlignBottom);
  chart_->addAxis(bytesAxis_, Qt::AlignLeft);
  chart_->addAxis(scoreAxis_, Qt::AlignRight);
  for (QAbstractSeries* series : {static_cast<QAbstractSeries*>(sizes_), static_cast<QAbstractSeries*>(marker_),
                                  static_cast<QAbstractSeries*>(currentDot_)}) {
    // Attaching works only once both the series and the axis are in the chart, hence the order.
    // The marker and the dot use the size axis because they are placed by bytes; the score line
    // has the axis on the right.
    series->attachAxis(qualityAxis_);
    series->attachAxis(bytesAxis_);
  }
  scores_->attachAxis(qualityAxis_);
  scores_->attachAxis(scoreAxis_);
  for (QAbstractSeries* series : {static_cast<QAbstractSeries*>(marker_), static_cast<QAbstractSeries*>(currentDot_)})
    for (QLegendMarker* legend : chart_->legend()->markers(series)) legend->setVisible(false);

  // The comparison has a chart of its own: size across, a score line per encoder.
  compareChart_ = new QChart;
  compareChart_->legend()->setAlignment(Qt::AlignBottom);
  compareBytesAxis_ = new QValueAxis;
  compareScoreAxis_ = new QValueAxis;
  compareScoreAxis_->setTitleText(tr("SSIMULACRA 2"));
  compareScoreAxis_->setLabelFormat("%d");
  compareChart_->addAxis(compareBytesAxis_, Qt::AlignBottom);
  compareChart_->addAxis(compareScoreAxis_, Qt::AlignLeft);
  const QColor lineColours[2] = {QColor(40, 110, 200), QColor(230, 140, 20)};
  compareDot_ = new QScatterSeries;
  compareDot_->setMarkerSize(11);
  compareDot_->setColor(QColor(220, 60, 40));
  for (jpegcodec::Encoder encoder : {jpegcodec::Encoder::Standard, jpegcodec::Encoder::Compact}) {
    // A reference, so that the new series is stored in encoderLines_ itself. Colours go with the
    // encoder and not with its role, so a line keeps its colour when the current encoder changes.
    QLineSeries*& line = encoderLines_[EncoderIndex(encoder)];
    line = new QLineSeries;
    line->setName(EncoderName(encoder));
    line->setPointsVisible(true);
    line->setColor(lineColours[EncoderIndex(encoder)]);
    compareChart_->addSeries(line);
  }
  compareChart_->addSeries(compareDot_);
  // Runs after the dot has been added, so series() returns both lines and the dot.
  for (QAbstractSeries* series : compareChart_->series()) {
    series->attachAxis(compareBytesAxis_);
    series->attachAxis(compareScoreAxis_);
  }
  for (QLegendMarker* legend : compareChart_->legend()->markers(compareDot_)) legend->setVisible(false);

  redraw_ = new QTimer(this);
  redraw_->setSingleShot(true);
  // Points that arrive within 40 ms are drawn together, which avoids rebuilding the chart for each
  // of up to 200 sizes and as many scores.
  redraw_->setInterval(40);
  connect(redraw_, &QTimer::timeout, this, &TCurveWindow::Redraw);

  view_ = new QChartView(chart_);
  compareView_ = new QChartView(compareChart_);
  for (QChartView* view : {view_, compareView_}) {
    view->setRenderHint(QPainter::Antialiasing);
    // Mouse events of a graphics view arrive at its viewport, so the filter and the cursor belong
    // there and not on the view.
    view->viewport()->installEventFilter(this);
    view->viewport()->setCursor(Qt::PointingHandCursor);
  }
  charts_ = new QStackedWidget;
  charts_->addWidget(view_);
  charts_->addWidget(compareView_);
  readout_ = new QLabel;
  status_ = new QLabel;
  BothEncoders = new QCheckBox(tr("両方のエンコーダーで比べる（サイズとスコア）(&B)"), this);
  BothEncoders->setToolTip(tr("標準とコンパクトのスコアをサイズに対して描きます。同じスコアでのサイズの差がわかります"));
  connect(BothEncoders, &QCheckBox::toggled, this, &TCurveWindow::BothEncodersToggled);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(charts_, 1);
  layout->addWidget(BothEncoders);
  layout->addWidget(readout_);
  layout->addWidget(status_);
  // Both calls redraw and touch the check box, the stack, the labels and the timer, so they must
  // stay after all of those are made.
  SetComparison(false, encoder_);
  Clear(true);
}

void TCurveWindow::Clear(bool scores) {
  // Each slot is reset to a point that carries just its quality, for the current encoder and the
  // other one alike.
  for (int q = 1; q <= 100; ++q) points_[q] = others_[q] = judge::CurvePoint{q};
  scoresOn_ = scores;
  scores_->setVisible(scores);
  scoreAxis_->setVisible(scores);
  for (QLegendMarker* legend : chart_->legend()->markers(scores_)) legend->setVisible(scores);
  // Drawn at once and not scheduled, so the previous picture's lines do not linger.
  Redraw();
}

void TCurveWindow::SetPoint(const judge::CurvePoint& point) {
  // A quality outside 1 to 100 is ignored, which keeps the index within the list and slot 0 empty.
  if (point.quality < 1 || point.quality > 100) return;
  points_[point.quality] = point;
  ScheduleRedraw();
}

void TCurveWindow::SetComparison(bool on, jpegcodec::Encoder current) {
  comparing_ = on;
  encoder_ = current;
  // Only the other encoder's points are dropped; those of the current encoder stay and are drawn
  // in whichever chart is now in front.
  for (int q = 1; q <= 100; ++q) others_[q] = judge::CurvePoint{q};
  {
    // Without the blocker setChecked would emit BothEncodersToggled, and TCurveTools would take a
    // change made by the program for the user's own choice.
    const QSignalBlocker quiet(BothEncoders);
    BothEncoders->setChecked(on);
  }
  charts_->setCurrentWidget(on ? compareView_ : view_);
  Redraw();
}

void TCurveWindow::SetOtherPoint(const judge::CurvePoint& point) {
  if (point.quality < 1 || point.quality > 100) return;
  others_[point.quality] = point;
  ScheduleRedraw();
}

QList<QPointF> TCurveWindow::Charted(jpegcodec::Encoder encoder) {
  // Draws a pending update first, so the returned points include those received within the last 40
  // ms.
  if (redraw_->isActive()) Redraw();
  return encoderLines_[EncoderIndex(encoder)]->points();
}

void TCurveWindow::ScheduleRedraw() {
  // A running timer is left alone. Restarting it at each point would let a steady stream of
  // results put the drawing off until the stream paused.
  if (!redraw_->isActive()) redraw_->start();
}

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
  // This drawing covers whatever a pending timer was waiting for.
  redraw_->stop();
  QList<QPointF> sizes, scores;
  int64_t most = 0;
  for (int q = 1; q <= 100; ++q)
    if (points_[q].HasBytes()) most = std::max(most, points_[q].bytes);
  // The size chart is not updated while comparing; SetComparison redraws it when it comes back to
  // the front.
  if (comparing_) {
    RedrawComparison(most);
    return;
  }
  // Comes before any scaling below, because it sets unit_, the divisor the charted sizes depend
  // on.
  const QString unitName = ChooseUnit(most);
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
  // Only MB exceeds 1024 here, so megabytes get one decimal, while KB and bytes are whole numbers.
  bytesAxis_->setLabelFormat(unit_ > 1024 ? "%.1f" : "%.0f");
  // Leaves 5% above the largest size. With no sizes the range is 0 to 1, so the axis still has a
  // length.
  bytesAxis_->setRange(0, empty ? 1.0 : Scaled(most) * 1.05);
  bytesAxis_->applyNiceNumbers();
  // The score axis has ticks of its own, fitted to the scores: the grid lines are the
  // size axis's.
  double least = 100, highest = -1e9;
  for (int q = 1; q <= 100; ++q)
    if (points_[q].HasScore()) least = std::min(least, points_[q].score), highest = std::max(highest, points_[q].score);
  const ScoreAxisRange range = ScoreAxisFor(least, highest);
  scoreAxis_->setGridLineVisible(false);
  scoreAxis_->setTickType(QValueAxis::TicksFixed);
  // A tick stands at both ends, so 8 steps take 9 ticks.
  scoreAxis_->setTickCount(range.steps + 1);
  scoreAxis_->setRange(range.low, range.high);
  scoreAxis_->setLabelFormat(LabelFormat(range.step));
  // Must come last: the marker line reaches up to the size axis's maximum, which applyNiceNumbers
  // may just have raised.
  ShowCurrent();
}

QString TCurveWindow::ChooseUnit(int64_t most) {
  // The size axis counts in bytes, KB or MB, whichever keeps its labels short.
  unit_ = 1;
  // The unit changes at ten of the next one, not at one: 10,239 bytes stay bytes, 10,240 become 10
  // KB, and 9 MB is still shown as 9216 KB.
  if (most >= 10 * 1024 * 1024) {
    unit_ = 1024.0 * 1024.0;
    return "MB";
  }
  if (most >= 10 * 1024) {
    unit_ = 1024.0;
    return "KB";
  }
  return tr("バイト");
}

// most comes in as the current encoder's largest size and is raised to the other's where that is
// larger, so both lines fit on one axis in one unit.
void TCurveWindow::RedrawComparison(int64_t most) {
  double least = 100, highest = -1e9;
  for (int q = 1; q <= 100; ++q) {
    if (others_[q].HasBytes()) most = std::max(most, others_[q].bytes);
    // Only the points charted: a line needs both the size and the score.
    for (const judge::CurvePoint* point : {&points_[q], &others_[q]})
      if (point->HasScore() && point->HasBytes())
        least = std::min(least, point->score), highest = std::max(highest, point->score);
  }
  const QString unitName = ChooseUnit(most);
  for (jpegcodec::Encoder encoder : {jpegcodec::Encoder::Standard, jpegcodec::Encoder::Compact}) {
    // points_ belongs to the encoder in use and others_ to its counterpart, while the lines are
    // stored by encoder; this is where the two arrangements are matched.
    const std::vector<judge::CurvePoint>& points = encoder == encoder_ ? points_ : others_;
    QList<QPointF> line;
    for (int q = 1; q <= 100; ++q)
      if (points[q].HasBytes() && points[q].HasScore()) line.append(QPointF(Scaled(points[q].bytes), points[q].score));
    encoderLines_[EncoderIndex(encoder)]->replace(line);
  }
  // Sizes can arrive before any score. The size axis is then labelled already, although no line
  // can be drawn yet.
  const bool empty = most == 0;
  compareChart_->setTitle(empty ? emptyNote_ : QString());
  compareBytesAxis_->setLabelsVisible(!empty);
  compareBytesAxis_->setTitleText(tr("JPEG のサイズ (%1)").arg(unitName));
  compareBytesAxis_->setLabelFormat(unit_ > 1024 ? "%.1f" : "%.0f");
  compareBytesAxis_->setRange(0, empty ? 1.0 : Scaled(most) * 1.05);
  compareBytesAxis_->applyNiceNumbers();
  const ScoreAxisRange range = ScoreAxisFor(least, highest);
  compareScoreAxis_->setTickType(QValueAxis::TicksFixed);
  compareScoreAxis_->setTickCount(range.steps + 1);
  compareScoreAxis_->setRange(range.low, range.high);
  compareScoreAxis_->setLabelFormat(LabelFormat(range.step));
  ShowCurrent();
}

// Estimates the size at which the other encoder reaches a score, by a straight line between two
// measured neighbours. With 40,000 bytes at 68 and 50,000 at 72, a score of 70 gives t = 0.5 and
// 45,000 bytes. Returns -1 when the score lies outside the measured ones, as nothing is
// extrapolated.
double TCurveWindow::OtherBytesAt(double score) const {
  // Scores rise with the quality, if not strictly: the first pair that spans it.
  const judge::CurvePoint* below = nullptr;
  for (int q = 1; q <= 100; ++q) {
    const judge::CurvePoint& point = others_[q];
    // Qualities still lacking a size or a score are passed over, so during the computation the
    // neighbours may lie far apart and the estimate can shift as points arrive.
    if (!point.HasBytes() || !point.HasScore()) continue;
    if (point.score >= score) {
      // An exact match needs no neighbour. Without one below, the score is under the first
      // measured point and there is nothing to interpolate from.
      if (point.score == score || !below) return point.score == score ? double(point.bytes) : -1;
      // The divisor is above zero: below scored less than the target, and this point scores more.
      const double t = (score - below->score) / (point.score - below->score);
      return below->bytes + t * double(point.bytes - below->bytes);
    }
    below = &point;
  }
  return -1;
}

// The comparison is strict, so the lower quality wins a tie: between 40,000 bytes at 70 and 44,000
// at 71, a click at 42,000 picks 70. Before any size is known the current quality is returned, or
// 90 if that is out of range.
int TCurveWindow::QualityNearest(double bytes) const {
  int best = current_ >= 1 && current_ <= 100 ? current_ : 90;
  double distance = -1;
  for (int q = 1; q <= 100; ++q) {
    if (!points_[q].HasBytes()) continue;
    const double d = std::abs(double(points_[q].bytes) - bytes);
    if (distance < 0 || d < distance) best = q, distance = d;
  }
  return best;
}

// Updates just the dot, the marker line and the readout, so a moved slider does not rebuild the
// curves. Points or text with nothing to show are replaced by empty ones, which removes the
// earlier quality's.
void TCurveWindow::ShowCurrent() {
  QList<QPointF> line, dot;
  QString text;
  if (comparing_ && current_ >= 1 && current_ <= 100) {
    const judge::CurvePoint& point = points_[current_];
    if (point.HasBytes() && point.HasScore()) {
      dot.append(QPointF(Scaled(point.bytes), point.score));
      text = tr("%1の画質 %2: %3 バイト、SSIMULACRA 2 %4")
                 .arg(EncoderName(encoder_))
                 .arg(current_)
                 .arg(Grouped(point.bytes))
                 .arg(point.score, 0, 'f', 2);
      const double other = OtherBytesAt(point.score);
      // Excludes the -1 that means no estimate. The percentage is relative to the current encoder:
      // 45,000 bytes against 60,000 reads 75%.
      if (other > 0)
        text += tr("。同じスコアで%1は %2 バイト（%3%）")
                    .arg(EncoderName(Other(encoder_)))
                    .arg(Grouped(std::llround(other)))
                    .arg(std::lround(100.0 * other / double(point.bytes)));
    } else {
      text = tr("画質 %1").arg(current_);
    }
    compareDot_->replace(dot);
    readout_->setText(text);
    return;
  }
  if (current_ >= 1 && current_ <= 100) {
    // Runs from zero to the top of the size axis, so it crosses the whole plot whatever the unit.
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
  // A pending redraw could still change the axes, and the position would then not match what is on
  // the screen.
  if (redraw_->isActive()) Redraw();
  const judge::CurvePoint& point = points_[std::clamp(quality, 1, 100)];
  if (comparing_) {
    // The series passed along tells the chart which pair of axes to map with.
    const QPointF at = compareChart_->mapToPosition(
        QPointF(point.HasBytes() ? Scaled(point.bytes) : 0, point.HasScore() ? point.score : 0),
        encoderLines_[EncoderIndex(encoder_)]);
    return compareView_->mapFromScene(compareChart_->mapToScene(at));
  }
  QPointF at = chart_->mapToPosition(QPointF(quality, point.HasBytes() ? Scaled(point.bytes) : 0), sizes_);
  // Without a size the point would sit on the bottom edge; the middle of the plot is used instead,
  // where a click still selects this quality.
  if (!point.HasBytes()) at.setY(chart_->plotArea().center().y());
  return view_->mapFromScene(chart_->mapToScene(at));
}

bool TCurveWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == compareView_->viewport() && event->type() == QEvent::MouseButtonPress) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    // The reverse of PositionOf: from the viewport to the scene, then into the chart, whose plot
    // area and values use its own coordinates.
    const QPointF at = compareChart_->mapFromScene(compareView_->mapToScene(mouse->position().toPoint()));
    if (mouse->button() == Qt::LeftButton && compareChart_->plotArea().contains(at)) {
      // Across lies the size: the current encoder's quality nearest to it.
      const double bytes = compareChart_->mapToValue(at, encoderLines_[EncoderIndex(encoder_)]).x() * unit_;
      // The value across was multiplied by unit_ above, so the nearest quality is looked up in
      // bytes whether the axis shows bytes, KB or MB.
      emit QualityClicked(QualityNearest(bytes));
      return true;
    }
  }
  if (watched == view_->viewport() && event->type() == QEvent::MouseButtonPress) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const QPointF at = chart_->mapFromScene(view_->mapToScene(mouse->position().toPoint()));
    // Anywhere in the plot picks the quality below the pointer, so a point need not
    // be hit exactly.
    if (mouse->button() == Qt::LeftButton && chart_->plotArea().contains(at)) {
      const double quality = chart_->mapToValue(at, sizes_).x();
      // Rounds to the nearest quality, so 74.6 picks 75; a click at 0.3 rounds to 0 and is raised
      // to 1, the lowest quality charted.
      emit QualityClicked(std::clamp(static_cast<int>(std::lround(quality)), 1, 100));
      return true;
    }
  }
  // Other buttons and clicks outside the plot, on the legend for instance, go on to their usual
  // handling.
  return QWidget::eventFilter(watched, event);
}

void TCurveWindow::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  // TCurveTools answers this by stopping a curve that is not finished; it keeps its pointer to the
  // window and shows the same one again later.
  emit Closed();
}
