// SPDX-License-Identifier: GPL-3.0-or-later
// Inside the compact encoder: quantising a block. With the trellis on, its AC levels
// are chosen for the least error plus lambda times their bits in the rate model; off,
// they are rounded, with a dead zone that grows with the block's busyness.
#pragma once

#include <algorithm>
#include <cstdint>

#include "Lanes.h"
#include "Plan.h"
#include "Tables.h"

namespace compact {

// The order of an analysed block's coefficients: as the analysis gives them, or in
// zigzag order, as a picture analysed for many qualities keeps them (quantising then
// need not reorder them).
enum class Order { Natural, Zigzag };

// Quantises one analysed block with the plan's tables into out (natural order); its AC
// symbols are added to counts, if given.
void QuantiseBlock(const Plan& plan, int component, const float* coefficients, float mask, int16_t* out,
                   AcCounts* counts = nullptr, Order order = Order::Natural);

// A block's coefficients in quantiser steps, zigzag order: the same quotients whichever
// order they come in.
inline void Steps(const Plan& plan, int t, const float* coefficients, Order order, float* steps) {
  if (order == Order::Zigzag) {
    for (int k = 0; k < 64; ++k) steps[k] = coefficients[k] / plan.zigzagDivisors[t][k];
    return;
  }
  alignas(32) float scaled[64];
  for (int i = 0; i < 64; ++i) scaled[i] = coefficients[i] / plan.divisors[t][i];
  for (int k = 0; k < 64; ++k) steps[k] = scaled[kZigzag[k]];
}

// The DC level of a block in steps: 11 bits, as an 8-bit JPEG's DC holds.
inline int16_t Clamp11(long value) { return static_cast<int16_t>(std::clamp(value, -1023L, 1023L)); }

// Bit k set for each k in 1..63 whose |steps[k]| rounds to a non-zero level (the
// magnitude plus a half is at least 1); magnitude gets |steps[k]| for every k.
LUMESA_KERNEL uint64_t RoundsNonZero(const float* steps, float* magnitude) {
  return lanes::RoundsNonZero64(steps, magnitude) & ~uint64_t(1);
}

}  // namespace compact
