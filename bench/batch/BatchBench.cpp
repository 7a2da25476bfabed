// SPDX-License-Identifier: GPL-3.0-or-later
// lumesa-cli encode over 40 photographs of about 2 megapixels (PNG, made here from
// the shared photograph) with two workers, against libvips' converter run on the same
// files two at a time: the fastest converter users reach for.
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>

#include "BenchSupport.h"

namespace {
constexpr int kPictures = 40;
QTemporaryDir* g_dir = nullptr;
QStringList g_inputs;

// 1728 × 1152 taken from the 24-megapixel photograph at a place of its own for each
// picture, so no two files are alike.
void MakePictures() {
  const QImage photo = Photo24mp();
  for (int i = 0; i < kPictures; ++i) {
    const int x = (i * 397) % (photo.width() - 1728), y = (i * 211) % (photo.height() - 1152);
    const QString path = g_dir->filePath(QString("photo%1.png").arg(i, 2, 10, QChar('0')));
    photo.copy(x, y, 1728, 1152).save(path, "PNG");
    g_inputs << path;
  }
}

void Run(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForFinished(-1) || process.exitCode() != 0) {
    std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), process.readAllStandardError().constData());
    std::exit(1);
  }
}

QString Fresh(const char* name) {
  const QString path = g_dir->filePath(name);
  QDir(path).removeRecursively();
  QDir().mkpath(path);
  return path;
}

void BM_Lumesa(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    const QString out = Fresh("lumesa");
    state.ResumeTiming();
    Run(LUMESA_CLI, QStringList{"encode", "-q", "85", "-j", "2"} + g_inputs + QStringList{"-o", out});
  }
}

// Two converters running at any time, the next started as one ends.
void BM_Vips(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    const QString out = Fresh("vips");
    state.ResumeTiming();
    std::deque<QString> waiting(g_inputs.begin(), g_inputs.end());
    std::vector<std::unique_ptr<QProcess>> running;
    while (!waiting.empty() || !running.empty()) {
      while (running.size() < 2 && !waiting.empty()) {
        const QString input = waiting.front();
        waiting.pop_front();
        auto process = std::make_unique<QProcess>();
        process->start("vips", {"jpegsave", input, out + "/" + QFileInfo(input).completeBaseName() + ".jpg",
                                "--Q", "85"});
        running.push_back(std::move(process));
      }
      // Whichever ends first makes room.
      for (size_t i = 0;; i = (i + 1) % running.size()) {
        QProcess& process = *running[i];
        if (process.state() != QProcess::NotRunning && !process.waitForFinished(2)) continue;
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
          std::fprintf(stderr, "vips failed: %s\n", process.readAllStandardError().constData());
          std::exit(1);
        }
        running.erase(running.begin() + static_cast<long>(i));
        break;
      }
    }
  }
}
}  // namespace

BENCHMARK(BM_Vips)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Lumesa)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  QTemporaryDir dir;
  g_dir = &dir;
  MakePictures();
  BenchRun run(argc, argv);
  ReportRatio("batch_vs_vips", run.Seconds("BM_Lumesa") / run.Seconds("BM_Vips"));
  return 0;
}
