// SPDX-License-Identifier: GPL-3.0-or-later
#include "Dct.h"

#include <cmath>

namespace compact {

// Fills the orthonormal 8-point DCT basis, its constant row scaled by √0.5, and the transpose
// beside it.
Basis::Basis() {
  for (int u = 0; u < 8; ++u)
    for (int x = 0; x < 8; ++x) {
      m[u][x] = static_cast<float>(0.5 * (u == 0 ? std::sqrt(0.5) : 1.0) * std::cos((2 * x + 1) * u * M_PI / 16));
      t[x][u] = m[u][x];
    }
}

const Basis kBasis;

}  // namespace compact
