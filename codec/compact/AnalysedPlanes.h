// SPDX-License-Identifier: GPL-3.0-or-later
// Inside the compact encoder: a whole picture's analysis, kept for quantising at many
// qualities (Prepared), and the walk over its blocks band by band.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>

#include "Plan.h"
#include "Schedule.h"

namespace compact {

// One component's analysed blocks, row by row: 64 coefficients (zigzag order) and a
// mask each.
struct AnalysedPlane {
  int blocksWide = 0, blocksHigh = 0;
  std::unique_ptr<float[]> coefficients;
  std::unique_ptr<float[]> masks;
};

// Calls block(component, x, y, coefficients, mask) for every analysed block of a band
// (kBandRows rows of MCUs).
template <class Visit>
void ForEachBlock(const AnalysedPlane* planes, const Geometry& g, int band, const Visit& block) {
  for (int c = 0; c < g.components; ++c) {
    const AnalysedPlane& plane = planes[c];
    const int rowEnd = std::min(plane.blocksHigh, (band + 1) * kBandRows * g.v[c]);
    for (int by = band * kBandRows * g.v[c]; by < rowEnd; ++by) {
      const size_t row = static_cast<size_t>(by) * plane.blocksWide;
      for (int bx = 0; bx < plane.blocksWide; ++bx)
        block(c, bx, by, plane.coefficients.get() + (row + bx) * 64, plane.masks[row + bx]);
    }
  }
}

}  // namespace compact
