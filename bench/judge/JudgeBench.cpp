// SPDX-License-Identifier: GPL-3.0-or-later
// The scores of a 24-megapixel photograph against its JPEG at quality 90, each against
// the codec work a preview costs (one encode and one decode), measured in the same run;
// their peak memory against the picture's 24-bit size; and how soon Butteraugli has
// done the part of the picture a window shows.
#include <QGuiApplication>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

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

// The view a window shows of a freshly opened picture at full size.
const QRect kView(0, 0, 1600, 1000);
double g_firstViewShare = 0;

// Tiled, on every core, the tiles under the view first; also notes when the last of
// those was done, as a share of the whole run.
void BM_Butteraugli(benchmark::State& state) {
  for (auto _ : state) {
    auto order = std::make_shared<judge::TileOrder>();
    order->Prefer({kView});
    judge::ButteraugliTiling tiling;
    tiling.order = order;
    const auto start = std::chrono::steady_clock::now();
    std::atomic<int64_t> viewDone{0};  // ns since start
    tiling.tileDone = [&](const QRect& rect, const std::vector<float>&) {
      if (!rect.intersects(kView)) return;
      const int64_t now =
          std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start)
              .count();
      for (int64_t seen = viewDone; now > seen && !viewDone.compare_exchange_weak(seen, now);) {
      }
    };
    benchmark::DoNotOptimize(judge::Butteraugli(g_photo, g_jpeg, {}, tiling));
    const double whole = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    g_firstViewShare = viewDone * 1e-9 / whole;
  }
}

// Peak resident memory added by a score, in kB; run in a process of its own so that
// nothing the benchmarks made before is counted or reused.
int MeasurePeakScoring(const std::string& metric) {
  KeepFreedPictureMemory();  // as the program does at start
  const QImage photo = Photo24mp();
  const QImage jpeg = RoundTrip(photo);
  std::printf("%ld\n", PeakMemoryAddedKb([&] {
                if (metric == "ssimulacra2")
                  judge::Ssimulacra2(photo, jpeg);
                else
                  judge::Butteraugli(photo, jpeg);
              }));
  return 0;
}

// The same as a multiple of the picture's 24-bit size.
double PeakScoringMemory(const char* self, const QString& metric) {
  return ChildNumber(self, {"--peak", metric}) / (6000.0 * 4000.0 * 3.0 / 1024.0);
}
}  // namespace

BENCHMARK(BM_Floor)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Ssimulacra2)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Butteraugli)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  if (argc == 3 && std::string(argv[1]) == "--peak") return MeasurePeakScoring(argv[2]);
  const double memory = PeakScoringMemory(argv[0], "ssimulacra2");
  const double butteraugliMemory = PeakScoringMemory(argv[0], "butteraugli");
  KeepFreedPictureMemory();  // as the program does at start
  g_photo = Photo24mp();
  g_jpeg = RoundTrip(g_photo);
  BenchRun run(argc, argv);
  const double floor = run.Seconds("BM_Floor");
  ReportRatio("ssimulacra2_24mp", run.Seconds("BM_Ssimulacra2") / floor);
  ReportRatio("rss_ssimulacra2_24mp", memory);
  ReportRatio("butteraugli_24mp", run.Seconds("BM_Butteraugli") / floor);
  ReportRatio("rss_butteraugli_24mp", butteraugliMemory);
  ReportRatio("butteraugli_first_view_24mp", g_firstViewShare);
  return 0;
}
