// SPDX-License-Identifier: GPL-3.0-or-later
// Inside the compact encoder: the symbols the trellis certainly codes for a block at
// one quality, proved without running it. Not to be confused with codec/JpegFloor,
// a bound on the size at every higher quality.
#pragma once

#include <cstdint>

#include "Plan.h"
#include "Trellis.h"

namespace compact {

// What every result of the trellis for some blocks must code: AC symbols it cannot
// avoid, and for levels it cannot zero whose symbols are not certain, a bit of code
// and their least extra bits.
// Never more than the trellis's own symbols for the same blocks, so their entropy is a
// lower bound on a JPEG's size that takes far less work than quantising.
struct CertainSymbols {
  long symbol[2][257] = {};  // as AcCounts
  long extraBits = 0;  // and code bits of symbols not counted
  long open = 0;       // levels left unproved: what the proof misses, roughly
};
// Adds one analysed block's certain symbols (the trellis on) and gives its DC level,
// the one QuantiseBlock gives.
int16_t AddCertainSymbols(const Plan& plan, int component, const float* coefficients, float mask,
                          CertainSymbols& certain, Order order = Order::Natural);

}  // namespace compact
