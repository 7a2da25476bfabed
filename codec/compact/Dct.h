// SPDX-License-Identifier: GPL-3.0-or-later
// Inside the compact encoder: the forward DCT of an 8 × 8 block in floats.
#pragma once

#include <cstring>

#include "Lanes.h"

namespace compact {

// The DCT's basis, scaled so that coefficient (0, 0) is eight times the block's mean;
// stored transposed too, so that both passes work on whole rows.
struct Basis {
  float m[8][8];
  lanes::Eight t[8];  // t[x] = row x of the transposed basis
  Basis();
};
extern const Basis kBasis;

// The separable DCT as two products with the basis; every output a sum in a fixed
// order, so the coefficients are the same on every machine and thread. A kernel: the
// analysis runs it eight lanes at a time where it can.
LUMESA_KERNEL void ForwardDct(const float* in, float* out) {
  using lanes::Eight;
  Eight rows[8];
  for (int y = 0; y < 8; ++y) {
    const float* row = in + 8 * y;
    Eight sum = row[0] * kBasis.t[0];
    for (int x = 1; x < 8; ++x) sum += row[x] * kBasis.t[x];
    rows[y] = sum;
  }
  for (int v = 0; v < 8; ++v) {
    Eight sum = kBasis.m[v][0] * rows[0];
    for (int y = 1; y < 8; ++y) sum += kBasis.m[v][y] * rows[y];
    std::memcpy(out + 8 * v, &sum, sizeof sum);
  }
}

}  // namespace compact
