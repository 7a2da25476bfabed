// SPDX-License-Identifier: GPL-3.0-or-later
// The size curve and the byte search on the 24-megapixel photograph: the whole
// 100-point curve against 100 encodes one after the other, and a search for a byte
// budget, with either encoder, against one standard encode at the quality it finds.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>

#include "BenchSupport.h"
#include "Curve.h"
#include "JpegCodec.h"
#include "Memory.h"
#include "Search.h"

namespace {
QImage g_photo;
// A budget a user might set for this photograph: 6 MB.
constexpr int64_t kBudget = 6'000'000;
int g_found = 0;  // the quality the search finds
judge::SearchResult g_compact;  // what the search finds with the compact encoder

jpegcodec::Options Compact() {
  jpegcodec::Options options;
  options.encoder = jpegcodec::Encoder::Compact;
  return options;
}

void BM_HundredEncodes(benchmark::State& state) {
  for (auto _ : state)
    for (int q = 1; q <= 100; ++q) benchmark::DoNotOptimize(jpegcodec::Encode(g_photo, q));
}

void BM_Curve(benchmark::State& state) {
  for (auto _ : state) {
    const auto curve = judge::ComputeCurve(g_photo, jpegcodec::Options{}, {}, judge::Control{});
    if (!curve[100].HasBytes()) state.SkipWithError("the curve is incomplete");
  }
}

void BM_OneEncode(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(jpegcodec::Encode(g_photo, g_found));
}

void BM_SearchBytes(benchmark::State& state) {
  for (auto _ : state) {
    const judge::SearchResult result = judge::HighestQualityWithin(g_photo, jpegcodec::Options{}, kBudget, {});
    if (result.quality != g_found) state.SkipWithError("the search found another quality");
  }
}
// The compact encoder promises no floor over higher qualities: every quality above the
// answer is sized from the picture's one analysis, most of them only until the symbols
// their trellis must code show they cannot fit. Averaged over five searches, as the
// standard one; the first, on fresh memory, takes about a tenth longer.
void BM_SearchBytesCompact(benchmark::State& state) {
  for (auto _ : state) {
    g_compact = judge::HighestQualityWithin(g_photo, Compact(), kBudget, {});
    if (!g_compact.Found()) state.SkipWithError("the search found no quality");
  }
}
}  // namespace

BENCHMARK(BM_HundredEncodes)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Curve)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_OneEncode)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_SearchBytes)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SearchBytesCompact)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  KeepFreedPictureMemory();  // as the program does at start
  g_photo = Photo24mp();
  g_found = judge::HighestQualityWithin(g_photo, jpegcodec::Options{}, kBudget, {}).quality;
  BenchRun run(argc, argv);
  ReportRatio("curve_24mp", run.Seconds("BM_Curve") / run.Seconds("BM_HundredEncodes"));
  ReportRatio("search_bytes_24mp", run.Seconds("BM_SearchBytes") / run.Seconds("BM_OneEncode"));
  std::printf("compact search: quality %d (standard: %d), %d qualities sized\n", g_compact.quality, g_found,
              g_compact.evaluations);
  ReportRatio("search_bytes_compact_24mp", run.Seconds("BM_SearchBytesCompact") / run.Seconds("BM_OneEncode"));
  return 0;
}
