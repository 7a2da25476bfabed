// SPDX-License-Identifier: GPL-3.0-or-later
#include "BenchSupport.h"

#include <QPainter>
#include <QProcess>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "Png.h"

// Builds large test pictures, measures memory and time, and writes out the resulting ratios.
// Constructing a BenchRun runs the benchmarks at once, and its reporter keeps their times in a
// map, so Seconds afterwards only looks one up. Memory figures are read from /proc/self/status; a
// parent process takes a child's figure from its standard output, which must therefore hold
// nothing but the number.
QImage TiledPhoto(int width, int height) {
  QImage tile(QString(LUMESA_CORPORA_DIR) + "/photos/kodim01.png");
  if (tile.isNull()) {
    tile = QImage(768, 512, QImage::Format_RGB32);
    for (int y = 0; y < tile.height(); ++y)
      for (int x = 0; x < tile.width(); ++x)
        tile.setPixel(x, y, qRgb((x * 7 + y) & 255, (x ^ y) & 255, (x * y / 97) & 255));
  }
  tile = tile.convertToFormat(QImage::Format_RGB32);
  QImage photo(width, height, QImage::Format_RGB32);
  QPainter painter(&photo);
  // With a 768 × 512 tile, 6000 × 4000 takes 8 columns and 8 rows, the last of each cut off at the
  // picture's edge.
  for (int ty = 0; ty * tile.height() < photo.height(); ++ty)
    for (int tx = 0; tx * tile.width() < photo.width(); ++tx)
      painter.drawImage(tx * tile.width(), ty * tile.height(), tile.mirrored(tx % 2, ty % 2));
  painter.end();
  return photo.convertToFormat(QImage::Format_BGR888);
}

QImage Photo24mp() { return TiledPhoto(6000, 4000); }

void ReportRatio(const std::string& name, double value) {
  std::printf("ratio %s %.3f\n", name.c_str(), value);
  if (const char* file = std::getenv("LUMESA_RATIOS")) {
    if (FILE* out = std::fopen(file, "a")) {
      std::fprintf(out, "ratio %s %.3f\n", name.c_str(), value);
      std::fclose(out);
    }
  }
}

namespace {
long ProcStatusKb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  // stol skips the blanks after the field name and stops before the unit.
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
  return 0;
}
}  // namespace

long PeakMemoryAddedKb(const std::function<void()>& work) {
  const long before = ProcStatusKb("VmRSS:");
  // The temporary stream closes at the end of this statement, so the reset is written out before
  // work runs.
  std::ofstream("/proc/self/clear_refs") << "5";  // resets the peak to the current size
  work();
  return ProcStatusKb("VmHWM:") - before;
}

double ChildNumber(const char* self, const QStringList& arguments) {
  QProcess child;
  child.start(QString::fromLocal8Bit(self), arguments);
  child.waitForFinished(-1);
  return child.readAllStandardOutput().trimmed().toDouble();
}

struct BenchRun::Impl : benchmark::ConsoleReporter {
  std::map<std::string, double> seconds;
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // With repetitions, the mean arrives after the single runs and overwrites them.
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "mean") continue;
      const double value = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      // 250 in milliseconds is stored as 250 / 1000 = 0.25. The bare name keeps the time of the
      // last arguments reported.
      seconds[run.run_name.function_name] = value;
      if (!run.run_name.args.empty()) seconds[run.run_name.function_name + "/" + run.run_name.args] = value;
    }
  }
};

BenchRun::BenchRun(int argc, char** argv) : impl_(std::make_shared<Impl>()) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks(impl_.get());
}

double BenchRun::Seconds(const std::string& name) const {
  // A benchmark that did not run, such as one filtered out, gives 0.
  auto it = impl_->seconds.find(name);
  return it == impl_->seconds.end() ? 0.0 : it->second;
}
