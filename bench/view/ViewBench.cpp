// SPDX-License-Identifier: GPL-3.0-or-later
// Painting the panes: one full 1920×1080 viewport of a 24-megapixel picture at
// factors 1 and 6 (the cost must follow the visible area, not the zoom), the same for
// the comparison views (a difference map, the split view) and a flicker's flip, and
// one drag step of both panes of the main window at factor 6.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPaintEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "BenchSupport.h"
#include "DiffMap.h"
#include "Form.h"
#include "ImageControl.h"
#include "PreviewScores.h"
#include "Program.h"
#include "aToolDlg.h"

namespace {
constexpr int kPictureWidth = 6000, kPictureHeight = 4000;  // 24 megapixels

const TPicture& BigPicture() {
  static const TPicture picture = [] {
    QImage image(kPictureWidth, kPictureHeight, QImage::Format_BGR888);
    for (int y = 0; y < image.height(); ++y) {
      uchar* line = image.scanLine(y);
      for (int x = 0; x < image.width(); ++x) {
        line[3 * x] = static_cast<uchar>(x ^ y);
        line[3 * x + 1] = static_cast<uchar>(x * 3 + y);
        line[3 * x + 2] = static_cast<uchar>(y * 5);
      }
    }
    TPicture p;
    p.Assign(TBitmap(image));
    return p;
  }();
  return picture;
}

// Counts the paint events a control receives, to prove that the loop really paints.
class PaintCounter : public QObject {
 public:
  long paints = 0;
  qint64 area = 0;  // pixels painted
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      ++paints;
      for (const QRect& r : static_cast<QPaintEvent*>(event)->region()) area += qint64(r.width()) * r.height();
    }
    return false;
  }
};

// A 1920×1080 pane showing the big picture at a factor, scrolled to its middle.
struct Pane {
  QScrollArea area;
  TImage* image = new TImage;
  explicit Pane(int factor) {
    area.setFrameShape(QFrame::NoFrame);
    area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    image->SetPicture(BigPicture());
    image->SetSize(kPictureWidth * factor, kPictureHeight * factor);
    area.setWidget(image);
    area.resize(1920, 1080);
    area.show();
    QApplication::processEvents();
    area.horizontalScrollBar()->setValue(area.horizontalScrollBar()->maximum() / 2);
    area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum() / 2);
  }
  // What the viewport shows of the image: the region a full expose paints.
  QRect Visible() const { return QRect(-image->pos(), area.viewport()->size()); }
};

void BM_PaintViewport(benchmark::State& state) {
  const int factor = static_cast<int>(state.range(0));
  Pane pane(factor);
  TImage* image = pane.image;
  QApplication::processEvents();
  PaintCounter counter;
  image->installEventFilter(&counter);
  const QRect visible = pane.Visible();
  for (auto _ : state) image->repaint(visible);
  if (counter.paints < state.iterations()) state.SkipWithError("the viewport was not painted");
}
BENCHMARK(BM_PaintViewport)->Arg(1)->Arg(6)->Unit(benchmark::kMicrosecond);

// An error map of the big picture's size, as the difference view shows it.
const QImage& BigMap() {
  static const QImage map = [] {
    QImage image(kPictureWidth, kPictureHeight, QImage::Format_Indexed8);
    image.setColorTable(judge::ErrorPalette(4));
    for (int y = 0; y < image.height(); ++y) {
      uchar* line = image.scanLine(y);
      for (int x = 0; x < image.width(); ++x) line[x] = static_cast<uchar>((x * 7 + y * 3) & 63);
    }
    return image;
  }();
  return map;
}

// The viewport of BM_PaintViewport showing a comparison view: range(0) the factor,
// range(1) the view (0 the difference map, 1 the split view, 2 a flicker's flip to the
// original and back at every paint).
void BM_PaintView(benchmark::State& state) {
  const int factor = static_cast<int>(state.range(0));
  const int view = static_cast<int>(state.range(1));
  Pane pane(factor);
  TImage* image = pane.image;
  const QImage original = BigPicture().DisplayImage().copy(0, 0, kPictureWidth, kPictureHeight);
  if (view == 0) image->SetStandIn(BigMap());
  if (view == 1) image->SetStandIn(original, 960);
  QApplication::processEvents();
  PaintCounter counter;
  image->installEventFilter(&counter);
  const QRect visible = pane.Visible();
  bool flipped = false;
  for (auto _ : state) {
    if (view == 2) image->SetStandIn((flipped = !flipped) ? original : QImage());
    image->repaint(visible);
  }
  if (counter.paints < state.iterations()) state.SkipWithError("the viewport was not painted");
}
BENCHMARK(BM_PaintView)
    ->Args({1, 0})
    ->Args({6, 0})
    ->Args({1, 1})
    ->Args({6, 1})
    ->Args({1, 2})
    ->Unit(benchmark::kMicrosecond);

// One step of a drag on the right image of a 1920×1080 window at factor 6: both panes
// scroll and repaint what came into view.
void BM_DragStep6x(benchmark::State& state) {
  TToolDlg* toolDlg = nullptr;
  TForm1 form(ProcessSpiload(), toolDlg);
  form.Internals().Scores->SetEnabled(false);  // measured as before the scores
  TToolDlg dialog(&form);
  toolDlg = &dialog;
  form.resize(1920, 1080);
  form.show();
  QApplication::processEvents();
  form.Internals().Image1->SetPicture(BigPicture());
  form.Internals().Image2->SetPicture(BigPicture());
  for (int i = 0; i < 5; ++i) form.ZoomInSpeedButtonClick();
  for (QScrollArea* pane : {form.Internals().ScrollBox1, form.Internals().ScrollBox2}) {
    pane->horizontalScrollBar()->setValue(pane->horizontalScrollBar()->maximum() / 2);
    pane->verticalScrollBar()->setValue(pane->verticalScrollBar()->maximum() / 2);
  }
  QApplication::processEvents();
  PaintCounter left, right;
  form.Internals().Image1->installEventFilter(&left);
  form.Internals().Image2->installEventFilter(&right);

  // The cursor moves between two points of the right pane's viewport, by the step one
  // way and back, so the panes never reach a range end. The handlers take positions
  // in the pressed image, which moves as its pane scrolls.
  const int step = static_cast<int>(state.range(0));
  auto at = [&](QPoint cursor) { return cursor - form.Internals().Image2->pos(); };
  const QPoint start(400, 300);
  QPoint press = at(start);
  form.Image1MouseDown(form.Internals().Image2, Qt::LeftButton, press.x(), press.y());
  bool back = false;
  for (auto _ : state) {
    const QPoint p = at(back ? start : start + QPoint(step, step / 2));
    form.Image1MouseMove(form.Internals().Image2, p.x(), p.y());
    // Paint now what the platform would paint at its next frame.
    QEvent request(QEvent::UpdateRequest);
    QApplication::sendEvent(&form, &request);
    back = !back;
  }
  press = at(start);
  form.Image1MouseUp(form.Internals().Image2, Qt::LeftButton, press.x(), press.y());
  state.counters["px_per_step"] = double(left.area + right.area) / double(state.iterations());
  if (left.paints < state.iterations() || right.paints < state.iterations())
    state.SkipWithError("the panes were not repainted at every step");
}
BENCHMARK(BM_DragStep6x)->Arg(8)->Arg(64)->Unit(benchmark::kMicrosecond);

// Keeps every result's real time per iteration, in microseconds, by name.
class Collector : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> micros;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (!run.error_occurred && run.run_type == Run::RT_Iteration)
        micros[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
};
}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  benchmark::Shutdown();

  auto micros = [&](const char* name) {
    const auto found = collector.micros.find(name);
    return found == collector.micros.end() ? 0.0 : found->second;
  };
  const double one = micros("BM_PaintViewport/1");
  if (one <= 0) return 0;
  const std::pair<const char*, double> ratios[] = {
      {"paint_6x_vs_1x", micros("BM_PaintViewport/6") / one},
      {"paint_6x_vs_1x_map", micros("BM_PaintView/6/0") / micros("BM_PaintView/1/0")},
      {"paint_6x_vs_1x_split", micros("BM_PaintView/6/1") / micros("BM_PaintView/1/1")},
      {"flicker_flip_24mp", micros("BM_PaintView/1/2") / one},
  };
  for (const auto& [name, value] : ratios)
    if (value > 0 && !std::isinf(value)) ReportRatio(name, value);  // none when filtered out
  return 0;
}
