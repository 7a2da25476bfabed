// SPDX-License-Identifier: GPL-3.0-or-later
#include "Plan.h"

#include <algorithm>
#include <stdexcept>

#include "Downsample.h"
#include "Tables.h"

namespace compact {

namespace {
constexpr int kMaxDimension = 65500;
}  // namespace

// Throws before any arithmetic when a side is zero, negative or too large, so the divisions and
// products below work on bounded positive values.
Geometry MakeGeometry(int width, int height, PixelFormat format, const Options& options) {
  if (width <= 0 || height <= 0 || width > kMaxDimension || height > kMaxDimension)
    throw std::invalid_argument("the picture's size is beyond what a JPEG can hold");
  Geometry g;
  g.width = width;
  g.height = height;
  g.components = format == PixelFormat::Grey ? 1 : 3;
  // Grey keeps factors of 1 whatever the subsampling option says. With colour, luma gets 2 × 2 for
  // S420 and 2 × 1 for the other subsampled case, while chroma stays at 1 × 1.
  if (g.components == 3 && options.subsampling != Subsampling::S444) {
    g.h[0] = 2;
    g.v[0] = options.subsampling == Subsampling::S420 ? 2 : 1;
  }
  g.hmax = g.h[0];
  g.vmax = g.v[0];
  for (int c = 0; c < g.components; ++c) {
    // Each division rounds up, so a partly covered sample, block or MCU still counts. With S420
    // and a width of 17, luma has 17 samples in 3 blocks, chroma 9 samples in 2 blocks, and there
    // are 2 MCU columns. Those MCUs have room for 4 luma blocks across, so blocksWide can be less
    // than what the MCUs span.
    g.compWidth[c] = (width * g.h[c] + g.hmax - 1) / g.hmax;
    g.compHeight[c] = (height * g.v[c] + g.vmax - 1) / g.vmax;
    g.blocksWide[c] = (g.compWidth[c] + 7) / 8;
    g.blocksHigh[c] = (g.compHeight[c] + 7) / 8;
  }
  g.mcuColumns = (width + 8 * g.hmax - 1) / (8 * g.hmax);
  g.mcuRows = (height + 8 * g.vmax - 1) / (8 * g.vmax);
  // A chroma sample reads pixels up to kChromaReach samples of 2 pixels and 2 pixels
  // more away; the masking looks 4 pixels out and one further for its steps.
  g.margin = std::max(5, 2 * kChromaReach + 2);
  return g;
}

// Reads only the size and format of the pixels, never their data, so a description without pixels
// can be planned too. The tables must come before the divisors copied from them.
Plan MakePlan(const Pixels& pixels, const Options& options) {
  if (options.quality < 1 || options.quality > 100) throw std::invalid_argument("the quality is outside 1 to 100");
  if (options.chromaOffset < -50 || options.chromaOffset > 50)
    throw std::invalid_argument("the chroma quality offset is outside -50 to 50");
  Plan plan;
  plan.geometry = MakeGeometry(pixels.width, pixels.height, pixels.format, options);
  plan.tables = Tables(options);
  for (int t = 0; t < 2; ++t)
    for (int i = 0; i < 64; ++i) plan.divisors[t][i] = plan.tables.table[t][i];
  // The same divisors reordered, so that coefficients already kept in zigzag order can be
  // quantised position by position without a lookup.
  for (int t = 0; t < 2; ++t)
    for (int k = 0; k < 64; ++k) plan.zigzagDivisors[t][k] = plan.divisors[t][kZigzag[k]];
  plan.techniques = options.techniques;
  // Copied by value, so the plan does not depend on how long the caller's tuning lives.
  plan.tuning = options.tuning ? *options.tuning : DefaultTuning();
  plan.format = pixels.format;
  for (int t = 0; t < 2; ++t) FillRateModel(t, plan.rate[t]);
  return plan;
}

// One shared instance, built on first use; C++ makes that initialisation safe between threads, and
// the reference stays valid after the call.
const Tuning& DefaultTuning() {
  static const Tuning tuning;
  return tuning;
}

// Must agree with 8 * hmax from MakeGeometry, and McuHeight with 8 * vmax, since rectangles of
// MCUs are turned into pixels with those.
int McuWidth(const Options& options, PixelFormat format) {
  return format != PixelFormat::Grey && options.subsampling != Subsampling::S444 ? 16 : 8;
}

int McuHeight(const Options& options, PixelFormat format) {
  return format != PixelFormat::Grey && options.subsampling == Subsampling::S420 ? 16 : 8;
}

Rect RegionSource(int width, int height, PixelFormat format, const Options& options, Rect mcus) {
  return SourceOf(MakeGeometry(width, height, format, options), mcus);
}

// Turns MCU units into pixels, widens by the margin on all sides, then cuts to the picture. With
// 16-pixel MCUs, x = 1 and width = 2 give 16 - margin to 48 + margin. The right and bottom cuts
// also matter without a margin, as the last MCU may reach past the picture.
Rect SourceOf(const Geometry& g, Rect mcus) {
  const int mw = 8 * g.hmax, mh = 8 * g.vmax;
  const int x0 = std::max(0, mcus.x * mw - g.margin), y0 = std::max(0, mcus.y * mh - g.margin);
  const int x1 = std::min(g.width, (mcus.x + mcus.width) * mw + g.margin);
  const int y1 = std::min(g.height, (mcus.y + mcus.height) * mh + g.margin);
  return {x0, y0, x1 - x0, y1 - y0};
}

void CheckPixels(const Pixels& pixels) {
  if (!pixels.data || pixels.left < 0 || pixels.top < 0 || pixels.heldWidth < 0 || pixels.heldHeight < 0)
    throw std::invalid_argument("the pixels are missing");
  const int bytes = pixels.format == PixelFormat::Grey ? 1 : 3;
  // A held width of 0 stands for everything from left to the picture's right edge.
  const int heldWidth = pixels.heldWidth ? pixels.heldWidth : pixels.width - pixels.left;
  // The stride is in bytes and the width in pixels, hence the factor; widening before the
  // multiplication keeps it from overflowing an int.
  if (pixels.stride < static_cast<ptrdiff_t>(heldWidth) * bytes)
    throw std::invalid_argument("the pixels' rows are shorter than the picture");
}

}  // namespace compact
