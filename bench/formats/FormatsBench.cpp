// SPDX-License-Identifier: GPL-3.0-or-later
// A whole WebP, AVIF and JPEG XL encode of the 24-megapixel photograph through the
// seam, against each library's own tool writing the same bytes from a PNG (cwebp,
// avifenc, cjxl) with the same options and threads. The tools also read the PNG; the
// picture we encode is already in memory, as it is in the window.
#include <QGuiApplication>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "BenchSupport.h"
#include "Format.h"

namespace {
constexpr int kQuality = 75;
QImage g_picture;
QString g_png, g_out;

formats::Options At(formats::Kind kind) {
  formats::Options options;
  options.kind = kind;
  options.quality = kQuality;
  return options;
}

void Ours(benchmark::State& state, formats::Kind kind) {
  for (auto _ : state) benchmark::DoNotOptimize(formats::FormatOf(kind).Encode(g_picture, At(kind)));
}

void Tool(benchmark::State& state, const char* program, const QStringList& arguments) {
  for (auto _ : state) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitCode() != 0) {
      std::fprintf(stderr, "%s failed: %s\n", program, process.readAllStandardError().constData());
      std::exit(1);
    }
  }
}

void BM_WebpOurs(benchmark::State& state) { Ours(state, formats::Kind::Webp); }
void BM_AvifOurs(benchmark::State& state) { Ours(state, formats::Kind::Avif); }
void BM_JxlOurs(benchmark::State& state) { Ours(state, formats::Kind::Jxl); }
void BM_Cwebp(benchmark::State& state) {
  Tool(state, "cwebp", {"-quiet", "-q", QString::number(kQuality), "-m", "4", g_png, "-o", g_out + ".webp"});
}
// libaom on the four threads every AVIF encode of ours uses.
void BM_Avifenc(benchmark::State& state) {
  const QString q = QString::number(formats::AvifQuantizer(kQuality));
  Tool(state, "avifenc", {"-j", "4", "-s", "6", "--min", q, "--max", q, "-y", "444", g_png, g_out + ".avif"});
}
// Our libjxl runs on the program's pool, a thread per core.
void BM_Cjxl(benchmark::State& state) {
  Tool(state, "cjxl",
       {g_png, g_out + ".jxl", "--quiet", "-d", QString::number(formats::JxlDistance(kQuality)), "-e", "7",
        "--num_threads=" + QString::number(std::max(1u, std::thread::hardware_concurrency()))});
}
}  // namespace

BENCHMARK(BM_Cwebp)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_WebpOurs)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Avifenc)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_AvifOurs)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Cjxl)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_JxlOurs)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  QTemporaryDir dir;
  g_picture = Photo24mp();
  g_png = dir.filePath("photo.png");
  g_out = dir.filePath("out");
  if (!g_picture.convertToFormat(QImage::Format_RGB888).save(g_png, "PNG")) return 1;
  BenchRun run(argc, argv);
  ReportRatio("webp_encode_vs_cwebp_24mp", run.Seconds("BM_WebpOurs") / run.Seconds("BM_Cwebp"));
  ReportRatio("avif_encode_vs_avifenc_24mp", run.Seconds("BM_AvifOurs") / run.Seconds("BM_Avifenc"));
  ReportRatio("jxl_encode_vs_cjxl_24mp", run.Seconds("BM_JxlOurs") / run.Seconds("BM_Cjxl"));
  return 0;
}
