// SPDX-License-Identifier: GPL-3.0-or-later
// The preview under the user's hand on the slider: one step until the visible
// 1920×1080 part of the right pane shows the new quality, on 24 and 100 megapixels and
// with the compact encoder on 24, against the whole-picture preview the program makes
// for any other change (with the standard encoder); the
// whole preview of 100 megapixels against the codec work it cannot avoid; and the
// memory a 100-megapixel picture takes to load and to preview.
#include <unistd.h>

#include <QAbstractSlider>
#include <QApplication>
#include <QDir>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "BenchSupport.h"
#include "EncoderChoices.h"
#include "Form.h"
#include "ImageControl.h"
#include "JpegCodec.h"
#include "Memory.h"
#include "PreviewScores.h"
#include "Rsub.h"
#include "ViewportPreview.h"
#include "aToolDlg.h"

namespace {
const QSize kViewport(1920, 1080);
std::map<int, std::string> g_png;  // by megapixels

QSize PictureSize(int megapixels) { return megapixels == 100 ? QSize(10000, 10000) : QSize(6000, 4000); }

struct Window {
  TSpiload spiload;
  TToolDlg* toolDlg = nullptr;
  std::unique_ptr<TForm1> form;
};
std::map<std::pair<int, bool>, std::unique_ptr<Window>> g_windows;  // by megapixels and compact

// Lets the window's scores of its last preview finish: they run behind the window
// and would otherwise take the cores from whatever is measured next.
void WaitForScores(TForm1& form) {
  QApplication::processEvents();  // scores start from the event that lands a preview
  const auto start = std::chrono::steady_clock::now();
  while (form.Internals().Scores->View().ssimulacra2.state == ShownScore::State::Running &&
         std::chrono::steady_clock::now() - start < std::chrono::seconds(120))
    QApplication::processEvents(QEventLoop::AllEvents, 50);
}

// A shown window whose right pane has a 1920×1080 viewport on the middle of the
// picture, made once per picture size and encoder.
TForm1& WindowWith(int megapixels, bool compact = false) {
  std::unique_ptr<Window>& window = g_windows[{megapixels, compact}];
  if (window) return *window->form;
  window = std::make_unique<Window>();
  window->form = std::make_unique<TForm1>(window->spiload, window->toolDlg);
  TForm1& form = *window->form;
  if (compact) {
    EncoderSettings settings;
    settings.encoder = jpegcodec::Encoder::Compact;
    form.Internals().EncoderChoices->SetSettings(settings);
  }
  form.LoadImageFile(g_png[megapixels]);
  form.show();
  QApplication::processEvents();
  // The panes share the client area's width: grow the window by what the viewport lacks.
  for (int i = 0; i < 4 && form.Internals().ScrollBox2->viewport()->size() != kViewport; ++i) {
    const QSize lack = kViewport - form.Internals().ScrollBox2->viewport()->size();
    form.resize(form.width() + 2 * lack.width(), form.height() + lack.height());
    QApplication::processEvents();
  }
  for (QScrollBar* bar : {form.Internals().ScrollBox2->horizontalScrollBar(), form.Internals().ScrollBox2->verticalScrollBar()})
    bar->setValue(bar->maximum() / 2);
  QApplication::processEvents();
  WaitForScores(form);
  return form;
}

// Paints now what the platform would paint at its next frame.
void Paint(TForm1& form) {
  QEvent request(QEvent::UpdateRequest);
  QApplication::sendEvent(&form, &request);
}

// One step of the slider by the user's hand (a key on it), until the visible part
// shows the new quality; the whole picture's encode runs behind, cancelled by the next
// step as in a drag.
void BM_SliderStep(benchmark::State& state) {
  TForm1& form = WindowWith(static_cast<int>(state.range(0)), state.range(1) != 0);
  if (form.Internals().ScrollBox2->viewport()->size() != kViewport) state.SkipWithError("the viewport is not 1920x1080");
  bool up = false;
  for (auto _ : state) {
    form.Internals().TrackBar1->triggerAction(up ? QAbstractSlider::SliderSingleStepAdd
                                     : QAbstractSlider::SliderSingleStepSub);
    Paint(form);
    up = !up;
  }
  const QRect viewport(-form.Internals().Image2->pos(), form.Internals().ScrollBox2->viewport()->size());
  if (!form.Internals().Image2->PatchArea().contains(viewport)) state.SkipWithError("the visible part was not previewed");
  form.Internals().ViewportPreview->Finish();
  WaitForScores(form);
}
// range(0) megapixels, range(1) 1 for the compact encoder.
BENCHMARK(BM_SliderStep)
    ->Args({24, 0})
    ->Args({100, 0})
    ->Args({24, 1})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

// The same step as every change but the user's hand takes it: the whole picture.
void BM_WholeStep(benchmark::State& state) {
  TForm1& form = WindowWith(static_cast<int>(state.range(0)));
  bool up = false;
  auto step = [&] {
    form.Internals().TrackBar1->setValue(form.Internals().TrackBar1->value() + (up ? 1 : -1));
    Paint(form);
    up = !up;
  };
  step();  // untimed: the memory of both pictures, as a drag has it
  step();
  for (auto _ : state) step();
}
BENCHMARK(BM_WholeStep)->Arg(24)->Unit(benchmark::kMillisecond)->Iterations(6);

// The codec work a preview cannot avoid: encode, and decode while the picture shown
// before stays in memory (a preview replaces it only once the new one is whole), so
// that both reuse the memory of the picture before last alike.
void BM_PreviewFloor(benchmark::State& state) {
  const QImage picture = WindowWith(static_cast<int>(state.range(0))).Internals().Image1->Picture().Bitmap().Image();
  QImage shown;
  auto roundTrip = [&] {
    const auto bytes = jpegcodec::Encode(picture, 90);
    shown = jpegcodec::Decode(bytes.data(), bytes.size());
  };
  // Untimed: the two pictures' memory, which both measurements then reuse.
  roundTrip();
  roundTrip();
  for (auto _ : state) roundTrip();
}
BENCHMARK(BM_PreviewFloor)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Preview(benchmark::State& state) {
  TForm1& form = WindowWith(static_cast<int>(state.range(0)));
  auto preview = [&] {
    form.Internals().Encoder->Assign(form.Internals().Image1->Picture().Bitmap());
    form.Internals().Encoder->SetCompressionQuality(90);
    form.UpdatePreview();
  };
  preview();  // untimed, as for the floor
  preview();
  for (auto _ : state) preview();
}
BENCHMARK(BM_Preview)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(3);

// Peak resident memory added, in kB, by loading the PNG in a fresh window and then, with
// "drag", by ten steps of the slider by hand and the last whole preview landing.
int MeasurePeak(const std::string& png, bool drag) {
  KeepFreedPictureMemory();
  TSpiload spiload;
  TToolDlg* toolDlg = nullptr;
  TForm1 form(spiload, toolDlg);
  std::printf("%ld\n", PeakMemoryAddedKb([&] {
                form.LoadImageFile(png);
                for (int i = 0; drag && i < 10; ++i) {
                  form.Internals().TrackBar1->triggerAction(QAbstractSlider::SliderSingleStepSub);
                  QApplication::processEvents();
                }
                form.Internals().ViewportPreview->Finish();
              }));
  return 0;
}

// The same as a multiple of the picture's 24-bit size.
double PeakMemory(const char* self, int megapixels, bool drag) {
  const QSize size = PictureSize(megapixels);
  const double kb =
      ChildNumber(self, {drag ? "--peak-drag" : "--peak-load", QString::fromStdString(g_png[megapixels])});
  return kb / (size.width() * double(size.height()) * 3.0 / 1024.0);
}
}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  if (argc == 3 && std::string(argv[1]) == "--peak-load") return MeasurePeak(argv[2], false);
  if (argc == 3 && std::string(argv[1]) == "--peak-drag") return MeasurePeak(argv[2], true);
  KeepFreedPictureMemory();  // as the program does at start
  const QString dir = QDir::tempPath() + "/lumesa-bench-" + QString::number(getpid());
  QDir().mkpath(dir);
  for (int megapixels : {24, 100}) {
    const QSize size = PictureSize(megapixels);
    g_png[megapixels] = (dir + QString("/photo%1.png").arg(megapixels)).toStdString();
    TiledPhoto(size.width(), size.height()).save(QString::fromStdString(g_png[megapixels]), "PNG", 50);
  }

  const double loadMemory = PeakMemory(argv[0], 100, false);
  const double dragMemory = PeakMemory(argv[0], 100, true);
  BenchRun run(argc, argv);
  const double step24 = run.Seconds("BM_SliderStep/24/0"), step100 = run.Seconds("BM_SliderStep/100/0");
  const double whole24 = run.Seconds("BM_WholeStep/24");
  ReportRatio("viewport_step_24mp", step24 / whole24);
  ReportRatio("viewport_step_compact_24mp", run.Seconds("BM_SliderStep/24/1") / whole24);
  ReportRatio("viewport_step_100_vs_24", step100 / step24);
  ReportRatio("preview_100mp", run.Seconds("BM_Preview/100") / run.Seconds("BM_PreviewFloor/100"));
  ReportRatio("rss_load_png_100mp", loadMemory);
  ReportRatio("rss_drag_100mp", dragMemory);
  g_windows.clear();
  QDir(dir).removeRecursively();
  return 0;
}
