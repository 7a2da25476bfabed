// SPDX-License-Identifier: GPL-3.0-or-later
// Shared by the benchmark programs: test pictures and the ratio lines.
#pragma once

#include <benchmark/benchmark.h>

#include <QImage>
#include <QStringList>
#include <functional>
#include <string>

// A photograph-like picture of this size (Format_BGR888), tiled from the shared Kodak
// photograph (mirrored tiles, so no seams), or a synthetic one when the corpora are
// absent.
QImage TiledPhoto(int width, int height);
// The same of about 24 megapixels (6000 × 4000).
QImage Photo24mp();

// Records "ratio NAME VALUE": printed now and appended to the file named by
// LUMESA_RATIOS, which scripts/bench prints at the end of its output.
void ReportRatio(const std::string& name, double value);

// Peak resident memory, in kB, that work adds to this process: the peak is reset to the
// current size just before it runs. Meant for a process of its own (see ChildNumber),
// so that nothing made before is counted or reused.
long PeakMemoryAddedKb(const std::function<void()>& work);

// Runs this benchmark program again with these arguments and returns the number it
// prints.
double ChildNumber(const char* self, const QStringList& arguments);

// Runs the registered benchmarks and returns each one's mean real time per iteration
// in seconds, by benchmark name ("BM_Name", and "BM_Name/ARGS" for one with arguments).
class BenchRun {
 public:
  BenchRun(int argc, char** argv);
  double Seconds(const std::string& name) const;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};
