// SPDX-License-Identifier: GPL-3.0-or-later
// Loading and previewing a 24-megapixel photograph, each against the codec work it
// cannot avoid (decode, encode, decode in memory), measured in the same run.
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <cstdio>
#include <memory>
#include <string>

#include "BenchSupport.h"
#include "Files.h"
#include "Form.h"
#include "ImageControl.h"
#include "JpegCodec.h"
#include "Memory.h"
#include "Png.h"
#include "PreviewScores.h"
#include "Rsub.h"
#include "aToolDlg.h"

namespace {
std::string g_png, g_jpeg;
std::unique_ptr<TForm1> g_form;

void CodecRoundTrip(const QImage& decoded) {
  const auto bytes = jpegcodec::Encode(decoded, 90);
  benchmark::DoNotOptimize(jpegcodec::Decode(bytes.data(), bytes.size()));
}

void BM_PreviewFloor(benchmark::State& state) {
  const QImage picture = g_form->Internals().Image1->Picture().Bitmap().Image();
  for (auto _ : state) CodecRoundTrip(picture);
}

void BM_Preview(benchmark::State& state) {
  for (auto _ : state) {
    g_form->Internals().Encoder->Assign(g_form->Internals().Image1->Picture().Bitmap());
    g_form->Internals().Encoder->SetCompressionQuality(90);
    g_form->UpdatePreview();
  }
}

void BM_LoadPngFloor(benchmark::State& state) {
  for (auto _ : state) {
    const auto bytes = ReadWholeFile(g_png);
    CodecRoundTrip(DecodePng(bytes.data(), bytes.size()));
  }
}

void BM_LoadPng(benchmark::State& state) {
  for (auto _ : state) g_form->LoadImageFile(g_png);
}

void BM_LoadJpegFloor(benchmark::State& state) {
  for (auto _ : state) {
    const auto bytes = ReadWholeFile(g_jpeg);
    CodecRoundTrip(jpegcodec::Decode(bytes.data(), bytes.size()));
  }
}

void BM_LoadJpeg(benchmark::State& state) {
  for (auto _ : state) g_form->LoadImageFile(g_jpeg);
}

// Peak resident memory added by loading the PNG in a fresh window, in kB; run in a
// process of its own so that nothing the benchmark made before is counted or reused.
int MeasurePeakLoad(const std::string& png) {
  KeepFreedPictureMemory();
  TSpiload spiload;
  TToolDlg* toolDlg = nullptr;
  TForm1 form(spiload, toolDlg);
  form.Internals().Scores->SetEnabled(false);  // measured as before the scores
  std::printf("%ld\n", PeakMemoryAddedKb([&] { form.LoadImageFile(png); }));
  return 0;
}

// The same as a multiple of the picture's 24-bit size.
double PeakLoadMemory(const char* self) {
  const double kb = ChildNumber(self, {"--peak-load", QString::fromStdString(g_png)});
  return kb / (6000.0 * 4000.0 * 3.0 / 1024.0);
}
}  // namespace

BENCHMARK(BM_PreviewFloor)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Preview)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoadPngFloor)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_LoadPng)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_LoadJpegFloor)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoadJpeg)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  if (argc == 3 && std::string(argv[1]) == "--peak-load") return MeasurePeakLoad(argv[2]);
  KeepFreedPictureMemory();  // as the program does at start
  const QString dir = QDir::tempPath() + "/lumesa-bench-" + QString::number(getpid());
  QDir().mkpath(dir);
  g_png = (dir + "/photo24.png").toStdString();
  g_jpeg = (dir + "/photo24.jpg").toStdString();
  {
    const QImage photo = Photo24mp();
    photo.save(QString::fromStdString(g_png), "PNG", 50);
    const auto jpeg = jpegcodec::Encode(photo, 95);
    WriteWholeFile(g_jpeg, jpeg.data(), jpeg.size());
  }
  TSpiload spiload;
  TToolDlg* toolDlg = nullptr;
  g_form = std::make_unique<TForm1>(spiload, toolDlg);
  g_form->Internals().Scores->SetEnabled(false);  // measured as before the scores

  const double memory = PeakLoadMemory(argv[0]);
  g_form->LoadImageFile(g_png);  // the picture the preview benchmarks encode
  BenchRun run(argc, argv);
  ReportRatio("preview_24mp", run.Seconds("BM_Preview") / run.Seconds("BM_PreviewFloor"));
  ReportRatio("load_png_24mp", run.Seconds("BM_LoadPng") / run.Seconds("BM_LoadPngFloor"));
  ReportRatio("load_jpeg_24mp", run.Seconds("BM_LoadJpeg") / run.Seconds("BM_LoadJpegFloor"));
  ReportRatio("rss_load_png_24mp", memory);
  g_form.reset();
  QDir(dir).removeRecursively();
  return 0;
}
