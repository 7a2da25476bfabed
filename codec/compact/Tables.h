// SPDX-License-Identifier: GPL-3.0-or-later
// Inside the compact encoder: the order of a block's coefficients in the scan. The
// quantisation tables themselves are Tables() of Compact.h.
#pragma once

#include <algorithm>
#include <array>

namespace compact {

// Natural index of each zigzag position.
constexpr std::array<int, 64> MakeZigzag() {
  std::array<int, 64> order{};
  int i = 0;
  for (int s = 0; s < 15; ++s) {
    const int low = std::max(0, s - 7), high = std::min(s, 7);
    if (s % 2 == 0)
      for (int y = high; y >= low; --y) order[i++] = y * 8 + (s - y);
    else
      for (int y = low; y <= high; ++y) order[i++] = y * 8 + (s - y);
  }
  return order;
}
// Known when compiling, so that reordering a block is a fixed sequence of moves.
inline constexpr std::array<int, 64> kZigzag = MakeZigzag();

}  // namespace compact
