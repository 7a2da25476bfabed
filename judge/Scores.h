// SPDX-License-Identifier: GPL-3.0-or-later
// The scores of a distorted picture against its original: SSIMULACRA 2, Butteraugli
// and PSNR. Pure computation on pictures; knows no window.
#pragma once

#include <QImage>
#include <QRect>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "TaskRunner.h"

namespace colour {
class ColourSpace;
}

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
  // The colour space both pictures' values are in (a JPEG written from a picture
  // carries the picture's); null or sRGB: the values are sRGB. SSIMULACRA 2 and
  // Butteraugli compare what a screen shows, so they take tagged pictures to linear
  // light first; PSNR compares the values as stored.
  std::shared_ptr<const colour::ColourSpace> colour;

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
// negative. Agrees with the metric's own tool to a few hundredths. The score does not
// depend on the number of threads. Takes about 2.5 times the picture's 24-bit size in
// memory. Pictures below kSsimulacra2MinSide pixels a side have no score (NaN): the
// metric's windows do not fit them, and what it gives there says nothing (1×1 noise
// against its negative scored 95.96).
constexpr int kSsimulacra2MinSide = 8;
bool HasSsimulacra2(const QSize& size);
double Ssimulacra2(const QImage& original, const QImage& distorted, const Control& control = {});

// PSNR in dB over all R, G and B samples (peak 255); +infinity for identical pictures.
double Psnr(const QImage& original, const QImage& distorted, const Control& control = {});

struct ButteraugliResult {
  double max = 0;    // the largest distance
  double norm3 = 0;  // the 3-norm of the map
  int width = 0, height = 0;
  std::vector<float> map;  // one distance per pixel, row by row
};

// Which tiles a tiled Butteraugli computes first: those meeting the first rectangle
// (in picture coordinates), then those meeting the second, and so on, the rest row by
// row. It may change from any thread while the computation runs: the tiles not yet
// started follow the new order.
class TileOrder {
 public:
  void Prefer(std::vector<QRect> first);
  // The rectangles, with the count of Prefer calls they come from.
  std::vector<QRect> Preferred(uint64_t* generation = nullptr) const;
  uint64_t Generation() const;

 private:
  mutable std::mutex mutex_;
  std::vector<QRect> first_;
  uint64_t generation_ = 0;
};

// How Butteraugli goes through the picture.
struct ButteraugliTiling {
  // A tile's side in its own part of the map (rounded up to even); 0: the default.
  // A side at least the picture's computes it in one piece.
  int side = 0;
  std::shared_ptr<const TileOrder> order;  // may be null: row by row
  // Called on a worker thread as each tile is finished, with its part of the map
  // (rect.width() values a row); may be empty.
  std::function<void(const QRect& rect, const std::vector<float>& map)> tileDone;
  TaskRunner runner;  // empty: ThreadTaskRunner()
};

// Butteraugli at an intensity target of 80 nits and HF asymmetry 0.8, in tiles on the
// control's threads (one library thread a tile), each with margins wide enough that
// the assembled map is the whole picture's. Memory goes with the tiles in flight (about
// 330 MB each; no more at once than half the available memory holds), not with the
// picture; the map is the same for any number of threads. Pictures below 8 pixels a
// side are extended to 8 by repeating their edges. The cancel flag is checked between
// tiles, and progress reported after each.
ButteraugliResult Butteraugli(const QImage& original, const QImage& distorted, const Control& control = {},
                              const ButteraugliTiling& tiling = {});

// The quality on libjpeg's scale (1..100) whose tables come nearest to the JPEG's
// quantisation tables; 0 when the data hold no readable tables.
int EstimateJpegQuality(const uint8_t* data, size_t size);

}  // namespace judge
