// SPDX-License-Identifier: GPL-3.0-or-later
// The scores of a distorted picture against its original: SSIMULACRA 2, Butteraugli
// and PSNR. Pure computation on pictures; knows no window.
#pragma once

#include <QImage>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <vector>

namespace judge {

// Thrown out of a computation whose cancel flag was set.
struct Cancelled : std::exception {
  const char* what() const noexcept override { return "cancelled"; }
};

// Steers a long computation: a flag that any thread may set to stop it (the
// computation then throws Cancelled at its next check, between strips), and a
// progress callback (0..1, called from worker threads; may be empty).
struct Control {
  const std::atomic<bool>* cancel = nullptr;
  std::function<void(double)> progress;
  int threads = 0;  // 0: every core

  bool Cancelled() const { return cancel && cancel->load(std::memory_order_relaxed); }
  void ThrowIfCancelled() const {
    if (Cancelled()) throw judge::Cancelled();
  }
  void Report(double fraction) const {
    if (progress) progress(fraction);
  }
};

// Pictures are in either of the program's formats (Format_BGR888, or Format_Indexed8
// scored as its palette's colours) and of one size; other sizes throw
// std::invalid_argument.

// SSIMULACRA 2 (version 2.1): 100 for identical pictures, lower is worse, may be
// negative. Agrees with the metric's own tool to a few hundredths; pictures below 8
// pixels a side, which the tool refuses, are scored at their one scale. The score does
// not depend on the number of threads. Takes about 2.5 times the picture's 24-bit size
// in memory.
double Ssimulacra2(const QImage& original, const QImage& distorted, const Control& control = {});

// PSNR in dB over all R, G and B samples (peak 255); +infinity for identical pictures.
double Psnr(const QImage& original, const QImage& distorted, const Control& control = {});

struct ButteraugliResult {
  double max = 0;    // the largest distance
  double norm3 = 0;  // the 3-norm of the map
  int width = 0, height = 0;
  std::vector<float> map;  // one distance per pixel, row by row
};

// Butteraugli at an intensity target of 80 nits and HF asymmetry 0.8, on every core;
// pictures below 8 pixels a side are extended to 8 by repeating their edges. The
// library cannot be interrupted: the cancel flag is checked before and after it runs,
// and progress is reported only at 0 and 1. Throws std::bad_alloc before starting when
// the system cannot give the memory it needs (ButteraugliMemory).
ButteraugliResult Butteraugli(const QImage& original, const QImage& distorted, const Control& control = {});

// Ends the process with this status. A Butteraugli run cannot be stopped, and libjxl
// traps when its statics are destroyed under a run still going on another thread; so
// while one runs, the process ends without destructors (streams are flushed first).
[[noreturn]] void ExitProcess(int status);

// About the most memory, in bytes, that Butteraugli takes for pictures of this size.
double ButteraugliMemory(int width, int height);

// The quality on libjpeg's scale (1..100) whose tables come nearest to the JPEG's
// quantisation tables; 0 when the data hold no readable tables.
int EstimateJpegQuality(const uint8_t* data, size_t size);

}  // namespace judge
