// SPDX-License-Identifier: GPL-3.0-or-later
// The compact encoder against the standard one: bytes at equal SSIMULACRA 2 and at
// equal Butteraugli on the training photographs, and the time of a whole encode of a
// 24-megapixel photograph, each measured in the same run.
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>

#include "BenchSupport.h"
#include "Curves.h"
#include "JpegCodec.h"

namespace {
QImage g_photo;

void BM_StandardEncode(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(StandardEncoder()(g_photo, 85));
}

void BM_CompactEncode(benchmark::State& state) {
  const Encoder encode = CompactEncoder(compact::Options{});
  for (auto _ : state) benchmark::DoNotOptimize(encode(g_photo, 85));
}

// Each photograph's ratios, then their means.
void ReportByteRatios() {
  const std::vector<int> qualities = Qualities(4);
  double ssimulacra2 = 0, butteraugli = 0;
  const std::vector<TrainingPhoto> photos = TrainingPhotos();
  for (const TrainingPhoto& photo : photos) {
    const auto standard = MeasureCurve(photo.image, StandardEncoder(), qualities, true);
    const auto compact = MeasureCurve(photo.image, CompactEncoder(compact::Options{}), qualities, true);
    const double s = MeanByteRatio(compact, standard, Metric::Ssimulacra2, 60, 85);
    const double b = MeanByteRatio(compact, standard, Metric::Butteraugli, 0.6, 2.0);
    std::printf("%-18s bytes at equal SSIMULACRA 2 %.3f, at equal Butteraugli %.3f\n", photo.name.c_str(), s, b);
    ssimulacra2 += s;
    butteraugli += b;
  }
  ReportRatio("compact_bytes_ssimulacra2", ssimulacra2 / photos.size());
  ReportRatio("compact_bytes_butteraugli", butteraugli / photos.size());
}
}  // namespace

BENCHMARK(BM_StandardEncode)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_CompactEncode)->Unit(benchmark::kMillisecond)->Iterations(4);

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  ReportByteRatios();
  g_photo = Photo24mp();
  BenchRun run(argc, argv);
  ReportRatio("compact_encode_24mp", run.Seconds("BM_CompactEncode") / run.Seconds("BM_StandardEncode"));
  return 0;
}
