// SPDX-License-Identifier: GPL-3.0-or-later
#include "Masking.h"

namespace compact {

// Turns a window's luma into a summed-area table of gradients, so that the total over a rectangle
// of 4 × 4 pixel cells takes four reads of prefix. Build has StepRow put one pixel row's gradients
// into steps, adds them by cell into strip, and stacks each finished strip onto the table row
// above. The sums are integers, so differences between them are exact.
void ActivityMap::Build(const Window& window, const Geometry& g) {
  x0 = window.x0;
  y0 = window.y0;
  const int width = window.width, height = window.height;
  cellsWide = (width + 3) / 4;
  cellsHigh = (height + 3) / 4;
  const size_t pitch = static_cast<size_t>(cellsWide) + 1;
  prefix.resize(pitch * (cellsHigh + 1));
  // The table has an extra row and column of zeros, so rectangles touching the top or left edge
  // need no special case.
  std::fill(prefix.begin(), prefix.begin() + pitch, 0);
  steps.resize(width);
  strip.resize(cellsWide);
  const bool rightEdge = x0 + width == g.width;
  for (int cy = 0; cy < cellsHigh; ++cy) {
    std::fill(strip.begin(), strip.end(), 0);
    for (int y = 4 * cy; y < std::min(height, 4 * cy + 4); ++y) {
      StepRow(window, g, y, rightEdge);
      const int whole = width / 4;
      for (int cx = 0; cx < whole; ++cx)
        strip[cx] += steps[4 * cx] + steps[4 * cx + 1] + steps[4 * cx + 2] + steps[4 * cx + 3];
      // The last cell may be narrower: width 10 has 2 whole cells, and pixels 8 and 9 go to
      // strip[2].
      for (int x = 4 * whole; x < width; ++x) strip[whole] += steps[x];
    }
    int64_t* row = prefix.data() + (cy + 1) * pitch;
    const int64_t* above = row - pitch;
    int64_t run = 0;
    row[0] = 0;
    for (int cx = 0; cx < cellsWide; ++cx) {
      run += strip[cx];
      row[cx + 1] = above[cx + 1] + run;
    }
  }
}

// The window's last row and column have no neighbour there unless the picture ends
// (then the neighbour is the pixel itself); no block reads them.
void ActivityMap::StepRow(const Window& window, const Geometry& g, int y, bool rightEdge) {
  const int width = window.width;
  const bool bottomEdge = y0 + y == g.height - 1;
  if (y + 1 >= window.height && !bottomEdge) {
    std::fill(steps.begin(), steps.end(), 0);
    return;
  }
  const float* here = window.plane[0].data() + static_cast<size_t>(y) * width;
  const float* down = bottomEdge ? here : here + width;
  int32_t* out = steps.data();
  // Sixteenths, rounded to nearest: differences of 1.5 and 0.25 give 28.
  for (int x = 0; x + 1 < width; ++x)
    out[x] = static_cast<int32_t>(16 * (std::fabs(here[x + 1] - here[x]) + std::fabs(down[x] - here[x])) + 0.5f);
  const int last = width - 1;
  out[last] = rightEdge ? static_cast<int32_t>(16 * (0.0f + std::fabs(down[last] - here[last])) + 0.5f) : 0;
}

}  // namespace compact
