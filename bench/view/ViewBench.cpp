// SPDX-License-Identifier: GPL-3.0-or-later
// Painting the panes: one full 1920×1080 viewport of a 24-megapixel picture at
// factors 1 and 6 (the cost must follow the visible area, not the zoom), and one drag
// step of both panes of the main window at factor 6.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPaintEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "Form.h"
#include "ImageControl.h"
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

void BM_PaintViewport(benchmark::State& state) {
  const int factor = static_cast<int>(state.range(0));
  QScrollArea area;
  area.setFrameShape(QFrame::NoFrame);
  area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* image = new TImage;
  image->SetPicture(BigPicture());
  image->SetSize(kPictureWidth * factor, kPictureHeight * factor);
  area.setWidget(image);
  area.resize(1920, 1080);
  area.show();
  QApplication::processEvents();
  area.horizontalScrollBar()->setValue(area.horizontalScrollBar()->maximum() / 2);
  area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum() / 2);
  QApplication::processEvents();
  PaintCounter counter;
  image->installEventFilter(&counter);
  // What the viewport shows of the image: the region a full expose paints.
  const QRect visible(-image->pos(), area.viewport()->size());
  for (auto _ : state) image->repaint(visible);
  if (counter.paints < state.iterations()) state.SkipWithError("the viewport was not painted");
}
BENCHMARK(BM_PaintViewport)->Arg(1)->Arg(6)->Unit(benchmark::kMicrosecond);

// One step of a drag on the right image of a 1920×1080 window at factor 6: both panes
// scroll and repaint what came into view.
void BM_DragStep6x(benchmark::State& state) {
  TToolDlg* toolDlg = nullptr;
  TForm1 form(ProcessSpiload(), toolDlg);
  TToolDlg dialog(&form);
  toolDlg = &dialog;
  form.resize(1920, 1080);
  form.show();
  QApplication::processEvents();
  form.Image1->SetPicture(BigPicture());
  form.Image2->SetPicture(BigPicture());
  for (int i = 0; i < 5; ++i) form.ZoomInSpeedButtonClick();
  for (QScrollArea* pane : {form.ScrollBox1, form.ScrollBox2}) {
    pane->horizontalScrollBar()->setValue(pane->horizontalScrollBar()->maximum() / 2);
    pane->verticalScrollBar()->setValue(pane->verticalScrollBar()->maximum() / 2);
  }
  QApplication::processEvents();
  PaintCounter left, right;
  form.Image1->installEventFilter(&left);
  form.Image2->installEventFilter(&right);

  // The cursor moves between two points of the right pane's viewport, by the step one
  // way and back, so the panes never reach a range end. The handlers take positions
  // in the pressed image, which moves as its pane scrolls.
  const int step = static_cast<int>(state.range(0));
  auto at = [&](QPoint cursor) { return cursor - form.Image2->pos(); };
  const QPoint start(400, 300);
  QPoint press = at(start);
  form.Image1MouseDown(form.Image2, Qt::LeftButton, press.x(), press.y());
  bool back = false;
  for (auto _ : state) {
    const QPoint p = at(back ? start : start + QPoint(step, step / 2));
    form.Image1MouseMove(form.Image2, p.x(), p.y());
    // Paint now what the platform would paint at its next frame.
    QEvent request(QEvent::UpdateRequest);
    QApplication::sendEvent(&form, &request);
    back = !back;
  }
  press = at(start);
  form.Image1MouseUp(form.Image2, Qt::LeftButton, press.x(), press.y());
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

  const auto one = collector.micros.find("BM_PaintViewport/1");
  const auto six = collector.micros.find("BM_PaintViewport/6");
  if (one == collector.micros.end() || six == collector.micros.end() || one->second <= 0) return 0;
  char line[128];
  std::snprintf(line, sizeof line, "ratio paint_6x_vs_1x %.3f\n", six->second / one->second);
  std::fputs(line, stdout);
  if (const char* file = std::getenv("LUMESA_RATIOS"); file && *file) {
    if (FILE* out = std::fopen(file, "a")) {
      std::fputs(line, out);
      std::fclose(out);
    }
  }
  return 0;
}
