// SPDX-License-Identifier: GPL-3.0-or-later
#include "CertainSymbols.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "Lanes.h"
#include "RateModel.h"

namespace compact {

namespace {

// How far the rate model's bits can move when one level of a block changes, whatever
// the rest of the block is: what the floor below needs to prove a level certain. Whole
// bits, small enough for bytes, so that the tables stay in the processor's cache.
struct RateBounds {
  // A zero level becoming one of size s, with at most r1 zeros since the non-zero level
  // before it (or the DC) and at most r2 zeros up to the next non-zero level:
  // grow[t][s][r1][r2]; with no non-zero level after it, tail[t][s][r1].
  int8_t grow[2][11][64][64];
  int8_t tail[2][11][64];
  // At position k, whatever the levels around it: at most at[t][k] + s; never less than
  // low[t] + s anywhere.
  float at[2][64];
  int low[2];
  // A level of size `to` becoming one of size `from` after at most r zeros:
  // widen[t][from][to][r]; the most over every `to` below from - 1: widenBelow[t][from][r].
  int8_t widen[2][11][11][64];
  int8_t widenBelow[2][11][64];
  // The most of widen to the size below, and of widenBelow, over every size and run.
  int widest[2], widestBelow[2];

  RateBounds() {
    std::memset(this, 0, sizeof *this);
    for (int t = 0; t < 2; ++t) {
      RateModel rate;
      FillRateModel(t, rate);
      int bits[64][11];
      for (int r = 0; r < 64; ++r)
        for (int s = 0; s <= 10; ++s) bits[r][s] = static_cast<int>(rate.runBits[r][s]);
      for (int k = 0; k < 64; ++k) at[t][k] = -INFINITY;
      low[t] = INT32_MAX;
      widest[t] = widestBelow[t] = -128;
      for (int s = 1; s <= 10; ++s) {
        std::vector<std::array<int, 64>> wide(64);  // grow before it is narrowed to bytes
        for (int r1 = 0; r1 < 64; ++r1)
          for (int r2 = 0; r2 < 64; ++r2) {
            // The next level (any size n) was reached by a run of r1 + 1 + r2 zeros.
            int m = INT32_MIN;
            if (r1 > 0) m = std::max(m, wide[r1 - 1][r2]);
            if (r2 > 0) m = std::max(m, wide[r1][r2 - 1]);
            if (r1 + r2 + 1 <= 62)
              for (int n = 1; n <= 10; ++n) m = std::max(m, bits[r1][s] + bits[r2][n] - bits[r1 + r2 + 1][n]);
            wide[r1][r2] = m;
            grow[t][s][r1][r2] = Narrow(m);
          }
        // At the end: a symbol more, the end of block there before and (but at 63) after.
        int end = INT32_MIN;
        for (int r1 = 0; r1 < 64; ++r1) tail[t][s][r1] = Narrow(end = std::max(end, bits[r1][s]));
        for (int k = 1; k < 64; ++k) {
          const int most = k < 63 ? std::max(grow[t][s][k - 1][62 - k], tail[t][s][k - 1]) : tail[t][s][62];
          at[t][k] = std::max(at[t][k], static_cast<float>(most - s));
        }
        low[t] = std::min(low[t], std::min<int>(grow[t][s][0][0], tail[t][s][0]) - s);
        for (int to = 1; to < s; ++to) {
          int m = INT32_MIN;
          for (int r = 0; r < 64; ++r) widen[t][s][to][r] = Narrow(m = std::max(m, bits[r][s] - bits[r][to]));
        }
        for (int r = 0; r < 64; ++r) {
          int m = INT32_MIN;
          for (int to = 1; to < s - 1; ++to) m = std::max(m, static_cast<int>(widen[t][s][to][r]));
          widenBelow[t][s][r] = Narrow(std::max(m, -128));
        }
        if (s > 1) widest[t] = std::max(widest[t], static_cast<int>(widen[t][s][s - 1][63]));
        widestBelow[t] = std::max(widestBelow[t], static_cast<int>(widenBelow[t][s][63]));
      }
    }
  }
  // Bits as a byte; the rate model's symbols cost well under 127 bits.
  static int8_t Narrow(int bits) {
    if (bits > 127 || bits < -128) throw std::logic_error("a rate bound beyond a byte");
    return static_cast<int8_t>(bits);
  }
};

// For each pattern of eight positions (bit i: position i holds a level), a byte for
// each position i: one more than the last position below i that holds one, and 0xFF
// in none[] where no position below i does. Built by the compiler.
struct Below {
  uint64_t last[256] = {}, none[256] = {};
  constexpr Below() {
    for (int pattern = 0; pattern < 256; ++pattern) {
      int latest = -1;
      for (int i = 0; i < 8; ++i) {
        if (latest >= 0)
          last[pattern] |= static_cast<uint64_t>(latest + 1) << (8 * i);
        else
          none[pattern] |= uint64_t(0xFF) << (8 * i);
        if (pattern >> i & 1) latest = i;
      }
    }
  }
};
constexpr Below kBelow;

const RateBounds& Bounds() {
  static const std::unique_ptr<const RateBounds> bounds = std::make_unique<const RateBounds>();
  return *bounds;
}

// What the first look at a block's positions needs: lambda and the margin, and each
// threshold with them.
struct Limits {
  float lambda;
  float low;          // lambda * RateBounds::low + margin
  float widest;       // lambda * RateBounds::widest + margin
  float widestBelow;  // lambda * RateBounds::widestBelow + margin
  float margin;
  const float* at;  // RateBounds::at of the table
};
// Bit k for each position k: certain whatever its neighbours, hopeless whatever they
// are, keeping its size whatever the run before it.
struct Classes {
  uint64_t certain = 0, hopeless = 0, sized = 0;
};

// The first look, a vector of lanes at a time (F floats, I ints of the same lanes;
// mask gives a lane's sign bits as bits). Every lane's result is the same whatever the
// width: the operations are the same, one lane at a time.
template <class F, class I>
inline __attribute__((always_inline)) Classes ClassifyLanes(const float* magnitude, const Limits& limits,
                                                            float* rounded, float* gain, int* size) {
  constexpr int kLanes = sizeof(F) / sizeof(float);
  const F half = F{} + 0.5f, one = F{} + 1.0f, largest = F{} + 1023.0f;
  Classes classes;
  for (int k = 0; k < 64; k += kLanes) {
    F a, at;
    std::memcpy(&a, magnitude + k, sizeof a);
    std::memcpy(&at, limits.at + k, sizeof at);
    const F r = __builtin_convertvector(__builtin_convertvector(a + half, I), F);
    const F g = r * ((a + a) - r);
    // The size is the exponent of the rounded level: 0 for 0, at most 10 (clamped).
    I e = (I(r) >> 23) - 126;
    e &= e > 0;
    e = e > 10 ? 10 : e;
    std::memcpy(rounded + k, &r, sizeof r);
    std::memcpy(gain + k, &g, sizeof g);
    std::memcpy(size + k, &e, sizeof e);
    const F bits = limits.lambda * __builtin_convertvector(e, F);
    classes.certain |= lanes::SignBits(g > (bits + limits.lambda * at) + limits.margin) << k;
    classes.hopeless |= lanes::SignBits(g <= bits + limits.low) << k;
    // The largest level of the size below (2^(s-1) - 1) and of the one below that err
    // least among the smaller sizes; sizes of one need nothing.
    const F power = F((e + 126) << 23);  // 2^(s-1)
    const F near = a - (power - one), far = a - (power * half - one), kept = (a - r) * (a - r);
    const I keeps = (near * near - kept > limits.widest) & ((e < 3) | (far * far - kept > limits.widestBelow)) &
                    (r <= largest);
    classes.sized |= lanes::SignBits((e == 1) | keeps) << k;
  }
  return classes;
}

// Functions of their own, as the version of the proof that calls them takes them.
Classes ClassifyFour(const float* magnitude, const Limits& limits, float* rounded, float* gain, int* size) {
  return ClassifyLanes<lanes::Four, lanes::FourInts>(magnitude, limits, rounded, gain, size);
}

#if defined(LUMESA_HAVE_WIDE)
LUMESA_WIDE Classes ClassifyEight(const float* magnitude, const Limits& limits, float* rounded, float* gain,
                                  int* size) {
  return ClassifyLanes<lanes::Eight, lanes::EightInts>(magnitude, limits, rounded, gain, size);
}
#else
Classes ClassifyEight(const float* magnitude, const Limits& limits, float* rounded, float* gain, int* size) {
  return ClassifyFour(magnitude, limits, rounded, gain, size);
}
#endif

// The trellis minimises error + lambda * bits over its candidates exactly (a dynamic
// programme over the position of the last non-zero level). So a level is certain to be
// non-zero when giving up its rounded value costs more error than any bits it could
// save: otherwise putting the rounded value back would lower the cost. The bits it can
// save depend on how far the neighbouring certain levels are, so the proof is repeated
// as more levels turn out certain; likewise for a level certain to keep its size. The
// trellis works in single precision: a margin far above the rounding of its sums (a
// few hundred operations on values below the block's energy plus its bits) keeps every
// proof on the safe side.
template <bool kWide>
LUMESA_KERNEL int16_t CertainOf(const Plan& plan, int component, const float* coefficients, float mask,
                                CertainSymbols& out, Order order) {
  const int t = component == 0 ? 0 : 1;
  float steps[64];
  Steps(plan, t, coefficients, order, steps);
  const int16_t dc = Clamp11(std::lround(steps[0]));
  long* symbols = out.symbol[t];
  alignas(16) float magnitude[64];
  const uint64_t candidates = RoundsNonZero(steps, magnitude);
  if (!candidates) {
    ++symbols[0x00];
    return dc;
  }
  const float lambda =
      std::max(static_cast<float>(plan.tuning.lambda) * mask, 0.0f);  // as the trellis takes it
  const RateBounds& bounds = Bounds();
  // Every position at once: its rounded level (as the trellis rounds), that level's
  // size, and the error it saves over zero; a level is certain at once when that beats
  // the most bits any level of its size can cost.
  alignas(32) float rounded[64], gain[64];
  alignas(32) int size[64];
  lanes::Four sum{};
  for (int k = 0; k < 64; k += 4) {
    lanes::Four a;
    std::memcpy(&a, magnitude + k, sizeof a);
    sum += a * a;
  }
  const float energy = (sum[0] + sum[1]) + (sum[2] + sum[3]) - magnitude[0] * magnitude[0];
  const float margin = 3e-5f * (std::max(energy, 0.0f) + 100);
  const Limits limits{lambda, lambda * static_cast<float>(bounds.low[t]) + margin,
                      lambda * static_cast<float>(bounds.widest[t]) + margin,
                      lambda * static_cast<float>(bounds.widestBelow[t]) + margin, margin, bounds.at[t]};
  Classes classes;
  if constexpr (kWide)
    classes = ClassifyEight(magnitude, limits, rounded, gain, size);
  else
    classes = ClassifyFour(magnitude, limits, rounded, gain, size);
  uint64_t certain = classes.certain & candidates, hopeless = classes.hopeless, sized = classes.sized;
  uint64_t open = candidates & ~certain;
  // The rest, with the certain levels around each as they stand at the start of the
  // pass (so that the positions do not wait for each other), until none turns certain.
  for (int pass = 0; pass < 3; ++pass) {
    const uint64_t before = certain;
    for (uint64_t rest = open & ~hopeless; rest; rest &= rest - 1) {
      const int k = __builtin_ctzll(rest);
      const uint64_t below = before & ((uint64_t(1) << k) - 1), above = k < 63 ? before >> (k + 1) : 0;
      const int r1 = below ? k - (63 - __builtin_clzll(below)) - 1 : k - 1;
      const int s = size[k];
      int grow = above ? bounds.grow[t][s][r1][__builtin_ctzll(above)] : bounds.tail[t][s][r1];
      if (!above && k < 63) grow = std::max(grow, static_cast<int>(bounds.grow[t][s][r1][62 - k]));
      certain |= static_cast<uint64_t>(gain[k] > lambda * static_cast<float>(grow) + margin) << k;
    }
    if (certain == before) break;
    open = candidates & ~certain;
  }

  // The symbol of a certain level is known when its size is and no open position lies
  // between it and the certain level before it. Otherwise what is known is that it
  // codes some symbol (no code is shorter than a bit) and its least extra bits (1 where
  // its size is not proved).
  // Certain levels with an open position before them, back to the certain level (or
  // the DC) before: a carry from each open position runs up through the positions that
  // are not certain and stops at the next certain one.
  const uint64_t anchors = certain | 1;
  const uint64_t unknownRun = (~anchors + open) & certain;
  const uint64_t known = certain & sized & ~unknownRun;
  // Every position's run of zeros back to the anchor before it, and the symbol a level
  // of its size would code there, eight positions to a word: most blocks of a fine
  // quality have dozens of certain levels, and this leaves each one an increment.
  alignas(8) uint8_t codes[64];
  long sixteens = 0, extraBits = 0;  // kept out of memory: every level adds to them
  int latest = -1;                   // the last anchor before the eight positions (none before the DC's)
  const int chunks = 8 - __builtin_clzll(anchors) / 8;  // none beyond the last certain level
  for (int c = 0; c < chunks; ++c) {
    const unsigned pattern = static_cast<unsigned>(anchors >> (8 * c)) & 0xFF;
    const uint64_t within = 0x0706050403020100ull - kBelow.last[pattern];
    const uint64_t run =
        within + (kBelow.none[pattern] & (static_cast<uint64_t>(8 * c - latest - 1) * 0x0101010101010101ull));
    const uint64_t sizes = lanes::EightBytes(size + 8 * c);
    const uint64_t code = (run & 0x0F0F0F0F0F0F0F0Full) << 4 | sizes;
    std::memcpy(codes + 8 * c, &code, sizeof code);
    if (pattern) latest = 8 * c + 31 - __builtin_clz(pattern);
    if (const uint64_t sixteen = run >> 4 & 0x0F0F0F0F0F0F0F0Full)  // runs of sixteen or more: rare
      for (uint64_t rest = known >> (8 * c) & 0xFF; rest; rest &= rest - 1)
        sixteens += static_cast<long>(sixteen >> (8 * __builtin_ctzll(rest)) & 0xFF);
  }
  for (uint64_t rest = known; rest; rest &= rest - 1) ++symbols[codes[__builtin_ctzll(rest)]];
  for (uint64_t rest = certain & sized & unknownRun; rest; rest &= rest - 1)
    extraBits += size[__builtin_ctzll(rest)] + 1;
  // Levels whose size the first look left unproved, each with its run back to the anchor before.
  for (uint64_t rest = certain & ~sized; rest; rest &= rest - 1) {
    const int k = __builtin_ctzll(rest);
    const int run = k + __builtin_clzll(anchors & ((uint64_t(1) << k) - 1)) - 64, s = size[k];
    bool keeps = false;
    if (s > 1 && rounded[k] <= 1023) {
      // The largest level of the size below, then the largest of any size below that:
      // those err least among their sizes.
      const float a = magnitude[k], kept = (a - rounded[k]) * (a - rounded[k]);
      const float near = static_cast<float>((1 << (s - 1)) - 1), far = static_cast<float>((1 << (s - 2)) - 1);
      keeps = (a - near) * (a - near) - kept >
                  lambda * static_cast<float>(bounds.widen[t][s][s - 1][run]) + margin &&
              (s == 2 || (a - far) * (a - far) - kept >
                             lambda * static_cast<float>(bounds.widenBelow[t][s][run]) + margin);
    }
    if (keeps && !(unknownRun >> k & 1)) {
      ++symbols[codes[k]];
      sixteens += run >> 4;
    } else {
      extraBits += (keeps ? s : 1) + 1;
    }
  }
  symbols[0xF0] += sixteens;
  out.extraBits += extraBits;
  if (!(candidates >> 63)) ++symbols[0x00];  // the last position rounds to zero: an end of block
  out.open += __builtin_popcountll(open);
  return dc;
}

}  // namespace

LUMESA_TWO_KERNELS(int16_t, AddCertainSymbols,
                   (const Plan& plan, int component, const float* coefficients, float mask, CertainSymbols& certain,
                    Order order),
                   (plan, component, coefficients, mask, certain, order), CertainOf<false>, CertainOf<true>)

}  // namespace compact
