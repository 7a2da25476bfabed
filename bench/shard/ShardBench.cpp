// SPDX-License-Identifier: GPL-3.0-or-later
// What sharding costs: three lumesa-cli processes, each planning the whole folder and
// encoding its third, against one process encoding all of it. Both are measured in
// processor time (user and system, of the children), one worker each, over 60 crops
// of the training photographs; the ratio is the three shards' total over the single run.
// The work is what runners are handed: the lowest quality that scores 80 per picture.
// (At a fixed quality a 480 × 360 crop takes less processor time than a process's
// start, about 30 ms, so there the shards' extra starts dominate: keep shards large.)
#include <sys/resource.h>
#include <sys/time.h>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

#include "BenchSupport.h"

namespace {
constexpr int kCrops = 60;
QTemporaryDir* g_dir = nullptr;

// 60 crops of 480 × 360 from the training photographs, each from a place of its own.
void MakeCrops() {
  const QString corpora = QString(LUMESA_CORPORA_DIR) + "/photos/", metrics = QString(LUMESA_METRICS_DIR) + "/";
  QList<QImage> photos;
  for (const QString& path : {corpora + "kodim01.png", corpora + "ihc.png", corpora + "gravel.png",
                              corpora + "brick.png", metrics + "chelsea.png"}) {
    const QImage photo(path);
    if (!photo.isNull() && photo.width() > 480 && photo.height() > 360) photos << photo;
  }
  if (photos.isEmpty()) photos << TiledPhoto(1536, 1024);
  QDir().mkpath(g_dir->filePath("crops"));
  for (int i = 0; i < kCrops; ++i) {
    const QImage& photo = photos[i % photos.size()];
    const int x = (i * 37) % (photo.width() - 480), y = (i * 23) % (photo.height() - 360);
    photo.copy(x, y, 480, 360).save(g_dir->filePath(QString("crops/c%1.png").arg(i, 2, 10, QChar('0'))), "PNG");
  }
}

double ChildrenCpuSeconds() {
  struct rusage usage;
  ::getrusage(RUSAGE_CHILDREN, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void Encode(const QStringList& more) {
  const QString out = g_dir->filePath("out");
  QDir(out).removeRecursively();
  QProcess process;
  process.start(LUMESA_CLI,
                QStringList{"encode", "-r", g_dir->filePath("crops"), "-o", out, "-j", "1", "--min-score", "80"} + more);
  if (!process.waitForFinished(-1) || process.exitCode() != 0) {
    std::fprintf(stderr, "lumesa-cli failed: %s\n", process.readAllStandardError().constData());
    std::exit(1);
  }
}

// Each iteration's time is the processor time its processes took.
void BM_Unsharded(benchmark::State& state) {
  for (auto _ : state) {
    const double before = ChildrenCpuSeconds();
    Encode({});
    state.SetIterationTime(ChildrenCpuSeconds() - before);
  }
}

void BM_ThreeShards(benchmark::State& state) {
  for (auto _ : state) {
    const double before = ChildrenCpuSeconds();
    for (int k = 0; k < 3; ++k) Encode({"--shard", QString("%1/3").arg(k)});
    state.SetIterationTime(ChildrenCpuSeconds() - before);
  }
}
}  // namespace

BENCHMARK(BM_Unsharded)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ThreeShards)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  QTemporaryDir dir;
  g_dir = &dir;
  MakeCrops();
  BenchRun run(argc, argv);
  ReportRatio("shard_overhead", run.Seconds("BM_ThreeShards") / run.Seconds("BM_Unsharded"));
  return 0;
}
