// SPDX-License-Identifier: GPL-3.0-or-later
#include "Trellis.h"

#include <climits>
#include <cmath>
#include <cstring>

namespace compact {

namespace {

// Chooses the AC levels (zigzag 1..63) that minimise squared error in quantiser steps
// plus lambda times the bits of the fixed rate model. The state is the position of the
// last non-zero level, since the cost of what follows depends only on it; each position
// offers the largest level of every size up to its rounded value.
// The levels are written in natural order (every AC level, the DC left as it is); their
// AC symbols are added to counts, if given, as CountAc would.
void TrellisAc(const float* steps, float lambda, const RateModel& rate, int16_t* natural, long* counts) {
  lambda = std::max(lambda, 0.0f);  // a bit never pays
  alignas(16) float magnitude[64];
  // The positions whose level may be non-zero.
  const uint64_t candidates = RoundsNonZero(steps, magnitude);
  // Zeroed as a whole block (the DC put back): a 63-level clear becomes a library call.
  const int16_t dc = natural[0];
  std::memset(natural, 0, 64 * sizeof *natural);
  natural[0] = dc;
  if (!candidates) {  // every AC level rounds to zero: nothing to choose
    if (counts) ++counts[0x00];
    return;
  }
  float zeroPrefix[64];  // error of zeroing positions 1..k
  zeroPrefix[0] = 0;
  for (int k = 1; k < 64; ++k) zeroPrefix[k] = zeroPrefix[k - 1] + magnitude[k] * magnitude[k];

  float cost[64];
  int chosen[64], from[64];
  int active[64], activeCount = 1;
  // The least of cost - zeroPrefix over active[0..n]: whatever comes before active[n]
  // costs at least that plus zeroPrefix[k - 1] at position k.
  double floor[64];
  active[0] = 0;
  cost[0] = 0;
  floor[0] = 0;
  float previous = 0;  // the cost of the latest candidate, kept out of memory
  // The best place for the last non-zero level so far, position 0 being none.
  const float endOfBlock = lambda * rate.eob;
  int last = 0;
  float lastTotal = 0 + (zeroPrefix[63] - zeroPrefix[0]) + endOfBlock;
  // Sizes 1 to 4 side by side in four lanes, levels as floats (exact); a lane beyond
  // the position's sizes has an infinite error. Larger sizes one at a time: rare.
  const lanes::Four lanesFrom = {1, 2, 4, 8}, lanesLevel = {1, 3, 7, 15};
  const lanes::Four infinite = lanes::Four{} + INFINITY;
  constexpr int kFirstScalar = 5;
  for (uint64_t rest = candidates; rest; rest &= rest - 1) {
    const int k = __builtin_ctzll(rest);
    const float a = magnitude[k];
    const int rounded = static_cast<int>(a + 0.5f);
    const int sizes = SizeCategory(rounded);
    const lanes::Four top = lanes::Four{} + static_cast<float>(rounded);
    const lanes::Four difference = a - lanes::Min(top, lanesLevel);
    const lanes::Four error = lanesFrom <= top ? difference * difference : infinite;
    const float before = zeroPrefix[k - 1];
    float best = INFINITY;
    int bestLevel = 0, bestFrom = 0;
    // Each size from predecessor j, in order, replaces the best when its total is less
    // (a larger error never wins, lambda not being negative). Selections rather than
    // branches: which choice wins is as good as random.
    const auto consider = [&](int j, float reach) {
      const float* bits = rate.runBits[k - j - 1];
      int lane;
      const float m = lanes::LeastOfFour((reach + error) + lambda * lanes::LoadFour(bits + 1), &lane);
      const bool better = m < best;
      best = better ? m : best;
      bestLevel = better ? std::min(rounded, (2 << lane) - 1) : bestLevel;
      bestFrom = better ? j : bestFrom;
      for (int s = kFirstScalar; s <= sizes; ++s) {
        const int level = std::min(rounded, (1 << s) - 1);
        const float total = (reach + (a - level) * (a - level)) + lambda * bits[s];
        const bool lower = total < best;
        best = lower ? total : best;
        bestLevel = lower ? level : bestLevel;
        bestFrom = lower ? j : bestFrom;
      }
    };
    // Latest predecessor first, always a choice: once the error of zeroing what lies
    // between exceeds the best total so far, no earlier one can win; nor once even the
    // cheapest way to reach an earlier one does (with room for rounding, so that no
    // choice changes).
    consider(active[activeCount - 1], previous + (before - zeroPrefix[active[activeCount - 1]]));
    for (int n = activeCount - 2; n >= 0; --n) {
      if ((floor[n] + before) * (1 - 1e-6) > best) break;
      const int j = active[n];
      const float zeros = before - zeroPrefix[j];
      if (zeros >= best) break;
      consider(j, cost[j] + zeros);
    }
    cost[k] = previous = best;
    chosen[k] = bestLevel;
    from[k] = bestFrom;
    floor[activeCount] = std::min(floor[activeCount - 1], static_cast<double>(best) - zeroPrefix[k]);
    active[activeCount++] = k;
    // Ending the block here: the rest zeroed, then an end of block unless k is the last.
    const float ending = best + (zeroPrefix[63] - zeroPrefix[k]) + (k < 63 ? endOfBlock : 0.0f);
    const bool better = ending < lastTotal;
    lastTotal = better ? ending : lastTotal;
    last = better ? k : last;
  }
  for (int k = last; k > 0; k = from[k]) {
    const int level = std::min(chosen[k], 1023);  // the largest an 8-bit JPEG's AC may be
    const int sign = std::signbit(steps[k]) ? -1 : 0;
    natural[kZigzag[k]] = static_cast<int16_t>((level ^ sign) - sign);
    if (counts) {
      const int run = k - from[k] - 1;
      counts[0xF0] += run >> 4;
      ++counts[(run & 15) << 4 | SizeCategory(level)];
    }
  }
  if (counts && last < 63) ++counts[0x00];  // end of block
}

}  // namespace

void QuantiseBlock(const Plan& plan, int component, const float* coefficients, float mask, int16_t* out,
                   AcCounts* counts, Order order) {
  const Tuning& tuning = plan.tuning;
  const int t = component == 0 ? 0 : 1;
  long* symbols = counts ? counts->symbol[t] : nullptr;
  float steps[64];
  alignas(16) int16_t natural[64];
  Steps(plan, t, coefficients, order, steps);
  natural[0] = Clamp11(std::lround(steps[0]));
  if (plan.techniques.trellis) {
    TrellisAc(steps, static_cast<float>(tuning.lambda) * mask, plan.rate[t], natural, symbols);
  } else {
    int16_t levels[64];
    levels[0] = natural[0];
    const float deadZone =
        plan.techniques.masking ? static_cast<float>(std::max(0.0, tuning.deadZone * std::log2(mask))) : 0.0f;
    for (int k = 1; k < 64; ++k) {
      const float a = std::fabs(steps[k]);
      const long level = std::clamp(static_cast<long>(std::floor(a + 0.5f - deadZone)), 0L, 1023L);
      levels[k] = static_cast<int16_t>(steps[k] < 0 ? -level : level);
    }
    if (symbols) CountAc(levels, symbols);
    for (int k = 0; k < 64; ++k) natural[kZigzag[k]] = levels[k];
  }
  // Built here, then stored whole: 64 scattered stores into the blocks' large store cost
  // more than the copy.
  std::memcpy(out, natural, sizeof natural);
}

}  // namespace compact
