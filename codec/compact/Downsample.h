// SPDX-License-Identifier: GPL-3.0-or-later
// Inside the compact encoder: the chroma planes at the resolution the subsampling
// asks for.
#pragma once

#include <cstddef>
#include <vector>

#include "ColourConvert.h"
#include "Plan.h"

namespace compact {

// A downsampled chroma plane over a rectangle of samples.
struct SampleRect {
  int x0 = 0, y0 = 0, width = 0, height = 0;
  std::vector<float> value;
  float At(int x, int y) const { return value[static_cast<size_t>(y - y0) * width + (x - x0)]; }
};

// How far, in samples, the sharp downsampler looks.
constexpr int kChromaReach = 3;

// Downsamples chroma plane c for the samples in want, by fx × fy, with the sharp
// filter or the box one.
void Downsample(const Window& window, int c, const Geometry& g, int fx, int fy, bool sharp, Rect want,
                SampleRect& out);
// The box filter of Downsample by 2 × fy without its tables: each sample the mean of
// its two (or four) pixels, the same sums in the same order.
void BoxDownsample(const Window& window, int c, const Geometry& g, int fy, Rect want, SampleRect& out);

}  // namespace compact
