// SPDX-License-Identifier: GPL-3.0-or-later
// The scores of a 24-megapixel photograph against its JPEG at quality 90, each against
// the codec work a preview costs (one encode and one decode), measured in the same run.
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "BenchSupport.h"
#include "JpegCodec.h"
#include "Memory.h"
#include "Scores.h"

namespace {
QImage g_photo, g_jpeg;

QImage RoundTrip(const QImage& picture) {
  const auto bytes = jpegcodec::Encode(picture, 90);
  return jpegcodec::Decode(bytes.data(), bytes.size());
}

void BM_Floor(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(RoundTrip(g_photo));
}

void BM_Ssimulacra2(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(judge::Ssimulacra2(g_photo, g_jpeg));
}

void BM_Butteraugli(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(judge::Butteraugli(g_photo, g_jpeg));
}

// Peak resident memory added by scoring, in kB; run in a process of its own so that
// nothing the benchmarks made before is counted or reused.
int MeasurePeakScoring() {
  KeepFreedPictureMemory();  // as the program does at start
  const QImage photo = Photo24mp();
  const QImage jpeg = RoundTrip(photo);
  std::printf("%ld\n", PeakMemoryAddedKb([&] { judge::Ssimulacra2(photo, jpeg); }));
  return 0;
}

// The same as a multiple of the picture's 24-bit size.
double PeakScoringMemory(const char* self) {
  return ChildNumber(self, {"--peak-ssimulacra2"}) / (6000.0 * 4000.0 * 3.0 / 1024.0);
}
}  // namespace

BENCHMARK(BM_Floor)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Ssimulacra2)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Butteraugli)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  if (argc == 2 && std::string(argv[1]) == "--peak-ssimulacra2") return MeasurePeakScoring();
  const double memory = PeakScoringMemory(argv[0]);
  g_photo = Photo24mp();
  g_jpeg = RoundTrip(g_photo);
  BenchRun run(argc, argv);
  const double floor = run.Seconds("BM_Floor");
  ReportRatio("ssimulacra2_24mp", run.Seconds("BM_Ssimulacra2") / floor);
  ReportRatio("rss_ssimulacra2_24mp", memory);
  ReportRatio("butteraugli_24mp", run.Seconds("BM_Butteraugli") / floor);
  return 0;
}
