// SPDX-License-Identifier: GPL-3.0-or-later
// Inside the compact encoder: adaptive quantisation. Busy areas hide more error than
// flat ones, so a block's rate term is scaled by how busy its luma is around it.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "ColourConvert.h"
#include "Plan.h"

namespace compact {

// Luma activity: the sum of absolute steps to the right and down neighbours, in
// sixteenths. Every rectangle asked for starts and ends on a multiple of 4 pixels (or
// at the picture's edge), so the steps are summed over 4 × 4 cells and the rectangles
// through a table of prefix sums over the cells. Integers, so that a block's activity
// does not depend on where the window starts.
struct ActivityMap {
  int x0 = 0, y0 = 0, cellsWide = 0, cellsHigh = 0;
  std::vector<int64_t> prefix;  // (cellsWide + 1) × (cellsHigh + 1)
  std::vector<int32_t> steps;   // one row of the window
  std::vector<int64_t> strip;   // one row of cells

  void Build(const Window& window, const Geometry& g);

  // Mean step per pixel over the rectangle, 4 pixels wider all round within the picture.
  float Mean(const Geometry& g, int xa, int ya, int xb, int yb) const {
    xa = std::max(0, xa - 4) - x0;
    ya = std::max(0, ya - 4) - y0;
    xb = std::min(g.width, xb + 4) - x0;
    yb = std::min(g.height, yb + 4) - y0;
    const size_t pitch = static_cast<size_t>(cellsWide) + 1;
    const int ca = xa / 4, cb = (xb + 3) / 4, ra = ya / 4, rb = (yb + 3) / 4;
    const auto at = [&](int x, int y) { return prefix[y * pitch + x]; };
    const int64_t sum = at(cb, rb) - at(ca, rb) - at(cb, ra) + at(ca, ra);
    return static_cast<float>(sum) / (16.0f * static_cast<float>((xb - xa) * (yb - ya)));
  }

 private:
  void StepRow(const Window& window, const Geometry& g, int y, bool rightEdge);
};

// The factor a block's activity scales the rate term by: (activity / maskRef) to the
// maskPower, within [maskLow, maskHigh].
class MaskScale {
 public:
  explicit MaskScale(const Tuning& tuning)
      : tuning_(tuning),
        // Activity ratios whose power certainly lies beyond the mask's bounds (with room
        // for the power's rounding) need no power at all.
        saturates_(tuning.maskPower > 0 && tuning.maskLow > 0 && tuning.maskLow <= tuning.maskHigh),
        lowRatio_(saturates_ ? std::pow(tuning.maskLow, 1 / tuning.maskPower) * (1 - 1e-9) : 0),
        highRatio_(saturates_ ? std::pow(tuning.maskHigh, 1 / tuning.maskPower) * (1 + 1e-9) : 0) {}

  float Of(float busy) const {
    const double ratio = busy / tuning_.maskRef;
    if (saturates_ && ratio <= lowRatio_) return static_cast<float>(tuning_.maskLow);
    if (saturates_ && ratio >= highRatio_) return static_cast<float>(tuning_.maskHigh);
    return static_cast<float>(std::clamp(std::pow(ratio, tuning_.maskPower), tuning_.maskLow, tuning_.maskHigh));
  }

 private:
  const Tuning& tuning_;
  const bool saturates_;
  const double lowRatio_, highRatio_;
};

}  // namespace compact
