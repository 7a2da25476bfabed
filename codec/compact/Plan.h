// SPDX-License-Identifier: GPL-3.0-or-later
// Inside the compact encoder: everything fixed before the first block, the picture's
// geometry for a set of options, its tables, rate model and tuning.
#pragma once

#include "Compact.h"
#include "RateModel.h"

namespace compact {

struct Geometry {
  int width = 0, height = 0;
  int components = 0;  // 1 (grey) or 3
  int h[3] = {1, 1, 1}, v[3] = {1, 1, 1}, hmax = 1, vmax = 1;
  int compWidth[3] = {}, compHeight[3] = {};      // samples
  int blocksWide[3] = {}, blocksHigh[3] = {};     // blocks holding samples
  int mcuColumns = 0, mcuRows = 0;
  int margin = 0;  // pixels around a rectangle of MCUs its blocks read
};
Geometry MakeGeometry(int width, int height, PixelFormat format, const Options& options);
// The pixels, within the picture, that the blocks of a rectangle of MCUs read.
Rect SourceOf(const Geometry& geometry, Rect mcus);

struct Plan {
  Geometry geometry;
  QuantTables tables;
  float divisors[2][64];        // the tables as floats, natural order
  float zigzagDivisors[2][64];  // and in zigzag order
  RateModel rate[2];
  Techniques techniques;
  Tuning tuning;
  PixelFormat format = PixelFormat::RGB;
};
Plan MakePlan(const Pixels& pixels, const Options& options);

// Throws std::invalid_argument for pixels that are missing or whose rows are too short.
void CheckPixels(const Pixels& pixels);

}  // namespace compact
