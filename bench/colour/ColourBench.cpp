// SPDX-License-Identifier: GPL-3.0-or-later
// What a picture in another colour space costs beyond an untagged one: opening the
// 24-megapixel photograph saved as a Display P3 PNG against its untagged twin, and a
// whole preview of each, in a shown window whose panes paint what they show.
#include <unistd.h>

#include <QApplication>
#include <QColorSpace>
#include <QDir>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "BenchSupport.h"
#include "Form.h"
#include "ImageControl.h"
#include "Memory.h"
#include "Rsub.h"
#include "aToolDlg.h"

namespace {
std::string g_png[2];  // untagged, Display P3

struct Window {
  TSpiload spiload;
  TToolDlg* toolDlg = nullptr;
  std::unique_ptr<TForm1> form;
};

std::unique_ptr<Window> Open() {
  auto window = std::make_unique<Window>();
  window->form = std::make_unique<TForm1>(window->spiload, window->toolDlg);
  window->form->resize(1600, 1000);
  window->form->show();
  QApplication::processEvents();
  return window;
}

// Paints now what the platform would paint at its next frame: both panes' visible parts.
void Paint(TForm1& form) {
  QEvent request(QEvent::UpdateRequest);
  QApplication::sendEvent(&form, &request);
}

void BM_Load(benchmark::State& state) {
  const std::unique_ptr<Window> window = Open();
  TForm1& form = *window->form;
  for (auto _ : state) {
    form.LoadImageFile(g_png[state.range(0)]);
    Paint(form);
  }
}
BENCHMARK(BM_Load)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(4);

void BM_Preview(benchmark::State& state) {
  const std::unique_ptr<Window> window = Open();
  TForm1& form = *window->form;
  form.LoadImageFile(g_png[state.range(0)]);
  auto preview = [&] {
    form.Internals().Encoder->Assign(form.Internals().Image1->Picture().Bitmap());
    form.Internals().Encoder->SetCompressionQuality(90);
    form.UpdatePreview();
    Paint(form);
  };
  preview();  // untimed: the memory of both pictures
  for (auto _ : state) preview();
}
BENCHMARK(BM_Preview)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(4);
}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  KeepFreedPictureMemory();  // as the program does at start
  const QString dir = QDir::tempPath() + "/lumesa-bench-colour-" + QString::number(getpid());
  QDir().mkpath(dir);
  QImage photo = Photo24mp();
  g_png[0] = (dir + "/untagged.png").toStdString();
  photo.save(QString::fromStdString(g_png[0]), "PNG", 50);
  photo.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
  g_png[1] = (dir + "/p3.png").toStdString();
  photo.save(QString::fromStdString(g_png[1]), "PNG", 50);

  BenchRun run(argc, argv);
  ReportRatio("load_p3_png_24mp", run.Seconds("BM_Load/1") / run.Seconds("BM_Load/0"));
  ReportRatio("preview_p3_24mp", run.Seconds("BM_Preview/1") / run.Seconds("BM_Preview/0"));
  QDir(dir).removeRecursively();
  return 0;
}
