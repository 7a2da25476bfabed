// SPDX-License-Identifier: GPL-3.0-or-later
// Shared by the benchmark programs: test pictures and the ratio lines.
#pragma once

#include <benchmark/benchmark.h>

#include <QImage>
#include <string>

// A photograph-like picture of about 24 megapixels (6000 × 4000), tiled from the
// shared Kodak photograph (mirrored tiles, so no seams), or a synthetic one when the
// corpora are absent.
QImage Photo24mp();

// Records "ratio NAME VALUE": printed now and appended to the file named by
// LUMESA_RATIOS, which scripts/bench prints at the end of its output.
void ReportRatio(const std::string& name, double value);

// Runs the registered benchmarks and returns each one's mean real time per iteration
// in seconds, by benchmark name.
class BenchRun {
 public:
  BenchRun(int argc, char** argv);
  double Seconds(const std::string& name) const;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};
