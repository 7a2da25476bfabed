// SPDX-License-Identifier: GPL-3.0-or-later
// Inside the compact encoder: pixels to the planes the blocks are cut from.
#pragma once

#include <cstddef>
#include <vector>

#include "Compact.h"

namespace compact {

// The picture's planes over a rectangle of pixels: luma, and the two chroma planes for
// colour pictures, 0..255 as floats.
struct Window {
  int x0, y0, width, height;
  std::vector<float> plane[3];
  float At(int c, int x, int y) const { return plane[c][static_cast<size_t>(y - y0) * width + (x - x0)]; }
};

// The rectangle of pixels (within what pixels hold) as the window's planes, YCbCr for
// colour pictures.
void ConvertWindow(const Pixels& pixels, int components, Rect rect, Window& window);

}  // namespace compact
