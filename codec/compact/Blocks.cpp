// SPDX-License-Identifier: GPL-3.0-or-later
#include "Blocks.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "Writer.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

// The passes over every pixel: x86-64 builds carry an AVX2 version besides the
// baseline one, chosen when the program loads. Neither fuses a multiply-add, so both
// give the same bytes.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__SANITIZE_ADDRESS__)
#define LUMESA_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define LUMESA_CLONES
#endif

namespace compact {

namespace {

constexpr int kMaxDimension = 65500;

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
constexpr std::array<int, 64> kZigzagOrder = MakeZigzag();
}  // namespace

const std::array<int, 64> kZigzag = kZigzagOrder;

namespace {

// The classic tables (natural order), the ones the standard encoder scales.
constexpr uint8_t kClassic[2][64] = {
    {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
     14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
     18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
     49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99},
    {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
     99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
     99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99}};

int QualityScale(int quality) {
  quality = std::clamp(quality, 1, 100);
  return quality < 50 ? 5000 / quality : 200 - 2 * quality;
}

uint16_t ScaledStep(double base, int scale) {
  const double step = std::floor((base * scale + 50) / 100);
  return static_cast<uint16_t>(std::clamp(step, 1.0, 255.0));
}

void FillTable(uint16_t* table, int which, int quality, bool tuned, const Tuning& tuning) {
  const int scale = QualityScale(quality);
  const double base = which == 0 ? tuning.lumaBase : tuning.chromaBase;
  const double slope = which == 0 ? tuning.lumaSlope : tuning.chromaSlope;
  const double power = which == 0 ? tuning.lumaPower : tuning.chromaPower;
  for (int i = 0; i < 64; ++i) {
    const double radius = std::hypot(i % 8, i / 8) / 7;
    const double step = tuned ? base * (1 + slope * std::pow(radius, power)) : kClassic[which][i];
    table[i] = ScaledStep(step, scale);
  }
}

// Eight floats: one vector register with AVX, two without.
using Eight = float __attribute__((vector_size(32)));

// The DCT's basis, scaled so that coefficient (0, 0) is eight times the block's mean;
// stored transposed too, so that both passes work on whole rows.
struct Basis {
  float m[8][8];
  Eight t[8];  // t[x] = row x of the transposed basis
  Basis() {
    for (int u = 0; u < 8; ++u)
      for (int x = 0; x < 8; ++x) {
        m[u][x] = static_cast<float>(0.5 * (u == 0 ? std::sqrt(0.5) : 1.0) * std::cos((2 * x + 1) * u * M_PI / 16));
        t[x][u] = m[u][x];
      }
  }
};
const Basis kBasis;

// The separable DCT as two products with the basis; every output a sum in a fixed
// order, so the coefficients are the same on every machine and thread.
inline void ForwardDct(const float* in, float* out) {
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

int16_t Clamp11(long value) { return static_cast<int16_t>(std::clamp(value, -1023L, 1023L)); }

// Bit k set for each k in 1..63 whose |steps[k]| rounds to a non-zero level (the
// magnitude plus a half is at least 1); magnitude gets |steps[k]| for every k.
uint64_t RoundsNonZero(const float* steps, float* magnitude) {
  uint64_t mask = 0;
#if defined(__SSE2__)
  const __m128 absolute = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
  const __m128 half = _mm_set1_ps(0.5f), one = _mm_set1_ps(1.0f);
  for (int k = 0; k < 64; k += 4) {
    const __m128 m = _mm_and_ps(_mm_loadu_ps(steps + k), absolute);
    _mm_storeu_ps(magnitude + k, m);
    mask |= static_cast<uint64_t>(_mm_movemask_ps(_mm_cmpge_ps(_mm_add_ps(m, half), one))) << k;
  }
#else
  for (int k = 0; k < 64; ++k) {
    magnitude[k] = std::fabs(steps[k]);
    mask |= static_cast<uint64_t>(magnitude[k] + 0.5f >= 1.0f) << k;
  }
#endif
  return mask & ~uint64_t(1);
}

// Bit k set for each k in 1..63 whose level is not zero.
uint64_t NonZeroAc(const int16_t* levels) {
  uint64_t mask = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (int k = 0; k < 64; k += 16) {
    const __m128i a = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(levels + k)), zero);
    const __m128i b = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(levels + k + 8)), zero);
    mask |= static_cast<uint64_t>(~_mm_movemask_epi8(_mm_packs_epi16(a, b)) & 0xffff) << k;
  }
#else
  for (int k = 0; k < 64; ++k) mask |= static_cast<uint64_t>(levels[k] != 0) << k;
#endif
  return mask & ~uint64_t(1);
}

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
#if defined(__SSE2__)
  // Sizes 1 to 4 side by side in four lanes, levels as floats (exact); a lane beyond
  // the position's sizes has an infinite error.
  const __m128 lanesFrom = _mm_setr_ps(1, 2, 4, 8), lanesLevel = _mm_setr_ps(1, 3, 7, 15);
  const __m128 infinite = _mm_set1_ps(INFINITY), scale = _mm_set1_ps(lambda);
  constexpr int kFirstScalar = 5;
#else
  constexpr int kFirstScalar = 1;
#endif
  for (uint64_t rest = candidates; rest; rest &= rest - 1) {
    const int k = __builtin_ctzll(rest);
    const float a = magnitude[k];
    const int rounded = static_cast<int>(a + 0.5f);
    const int sizes = SizeCategory(rounded);
#if defined(__SSE2__)
    const __m128 top = _mm_set1_ps(static_cast<float>(rounded));
    const __m128 difference = _mm_sub_ps(_mm_set1_ps(a), _mm_min_ps(top, lanesLevel));
    const __m128 valid = _mm_cmple_ps(lanesFrom, top);
    const __m128 error = _mm_or_ps(_mm_and_ps(valid, _mm_mul_ps(difference, difference)), _mm_andnot_ps(valid, infinite));
#endif
    const float before = zeroPrefix[k - 1];
    float best = INFINITY;
    int bestLevel = 0, bestFrom = 0;
    // Each size from predecessor j, in order, replaces the best when its total is less
    // (a larger error never wins, lambda not being negative). Selections rather than
    // branches: which choice wins is as good as random.
    const auto consider = [&](int j, float reach) {
      const float* bits = rate.runBits[k - j - 1];
#if defined(__SSE2__)
      // The least of the four lanes and the first lane giving it.
      const __m128 total = _mm_add_ps(_mm_add_ps(_mm_set1_ps(reach), error), _mm_mul_ps(scale, _mm_loadu_ps(bits + 1)));
      __m128 least = _mm_min_ps(total, _mm_shuffle_ps(total, total, _MM_SHUFFLE(1, 0, 3, 2)));
      least = _mm_min_ps(least, _mm_shuffle_ps(least, least, _MM_SHUFFLE(2, 3, 0, 1)));
      const float m = _mm_cvtss_f32(least);
      const int lane = __builtin_ctz(_mm_movemask_ps(_mm_cmpeq_ps(total, least)));
      const bool better = m < best;
      best = better ? m : best;
      bestLevel = better ? std::min(rounded, (2 << lane) - 1) : bestLevel;
      bestFrom = better ? j : bestFrom;
#endif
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
    natural[kZigzagOrder[k]] = static_cast<int16_t>((level ^ sign) - sign);
    if (counts) {
      const int run = k - from[k] - 1;
      counts[0xF0] += run >> 4;
      ++counts[(run & 15) << 4 | SizeCategory(level)];
    }
  }
  if (counts && last < 63) ++counts[0x00];  // end of block
}

// The rate model of a table: the bits of each symbol in the standard tables.
void FillRateModel(int t, RateModel& rate) {
  uint8_t lengths[256];
  StandardAcLengths(t, lengths);
  for (int s = 0; s < 256; ++s) rate.ac[s] = static_cast<float>(lengths[s] + (s & 15));
  rate.eob = lengths[0x00];
  rate.zrl = lengths[0xF0];
  for (int run = 0; run < 64; ++run)
    for (int s = 0; s < 16; ++s)
      rate.runBits[run][s] = static_cast<float>(run >> 4) * rate.zrl + rate.ac[(run & 15) << 4 | s];
}

// A block's coefficients in quantiser steps, zigzag order: the same quotients whichever
// order they come in.
void Steps(const Plan& plan, int t, const float* coefficients, Order order, float* steps) {
  if (order == Order::Zigzag) {
    for (int k = 0; k < 64; ++k) steps[k] = coefficients[k] / plan.zigzagDivisors[t][k];
    return;
  }
  alignas(32) float scaled[64];
  for (int i = 0; i < 64; ++i) scaled[i] = coefficients[i] / plan.divisors[t][i];
  for (int k = 0; k < 64; ++k) steps[k] = scaled[kZigzagOrder[k]];
}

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

// Eight ints below 256 as the bytes of a word, the first lowest.
inline uint64_t EightBytes(const int* values) {
#if defined(__SSE2__)
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values));
  const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + 4));
  const __m128i words = _mm_packs_epi32(low, high);
  uint64_t bytes;
  _mm_storel_epi64(reinterpret_cast<__m128i*>(&bytes), _mm_packus_epi16(words, words));
  return bytes;
#else
  uint64_t bytes = 0;
  for (int i = 0; i < 8; ++i) bytes |= static_cast<uint64_t>(values[i]) << (8 * i);
  return bytes;
#endif
}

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

// The picture's planes over a rectangle of pixels: luma, and the two chroma planes for
// colour pictures, 0..255 as floats.
struct Window {
  int x0, y0, width, height;
  std::vector<float> plane[3];
  float At(int c, int x, int y) const { return plane[c][static_cast<size_t>(y - y0) * width + (x - x0)]; }
};

// One row of pixels to YCbCr, red first in each pixel or blue first. Kept apart, with
// the order fixed, so that the compiler turns it into vector code.
template <int kRed>
LUMESA_CLONES void ConvertRow(const uint8_t* first, int count, float* __restrict luma, float* __restrict cb,
                              float* __restrict cr) {
  for (int x = 0; x < count; ++x) {
    const uint8_t* p = first + 3 * x;
    const float r = p[kRed], g = p[1], b = p[2 - kRed];
    luma[x] = 0.299f * r + 0.587f * g + 0.114f * b;
    cb[x] = -0.168736f * r - 0.331264f * g + 0.5f * b + 128;
    cr[x] = 0.5f * r - 0.418688f * g - 0.081312f * b + 128;
  }
}

LUMESA_CLONES void GreyRow(const uint8_t* first, int count, float* __restrict luma) {
  for (int x = 0; x < count; ++x) luma[x] = first[x];
}

void ConvertWindow(const Pixels& pixels, int components, Rect rect, Window& window) {
  window.x0 = rect.x;
  window.y0 = rect.y;
  window.width = rect.width;
  window.height = rect.height;
  const size_t count = static_cast<size_t>(rect.width) * rect.height;
  for (int c = 0; c < components; ++c) window.plane[c].resize(count);
  for (int y = 0; y < rect.height; ++y) {
    const uint8_t* row = pixels.data + (rect.y + y - pixels.top) * pixels.stride;
    const size_t at = static_cast<size_t>(y) * rect.width;
    const uint8_t* first = row + (rect.x - pixels.left) * (pixels.format == PixelFormat::Grey ? 1 : 3);
    if (pixels.format == PixelFormat::Grey)
      GreyRow(first, rect.width, window.plane[0].data() + at);  // grey pictures have one component
    else if (pixels.format == PixelFormat::RGB)
      ConvertRow<0>(first, rect.width, window.plane[0].data() + at, window.plane[1].data() + at,
                    window.plane[2].data() + at);
    else
      ConvertRow<2>(first, rect.width, window.plane[0].data() + at, window.plane[1].data() + at,
                    window.plane[2].data() + at);
  }
}

// A downsampled chroma plane over a rectangle of samples.
struct SampleRect {
  int x0 = 0, y0 = 0, width = 0, height = 0;
  std::vector<float> value;
  float At(int x, int y) const { return value[static_cast<size_t>(y - y0) * width + (x - x0)]; }
};

// How far, in samples, the sharp downsampler looks.
constexpr int kChromaReach = 3;

// One direction of the downsampler over samples [s0, s1): for each sample the pixels it
// reads and their weights. The box filter averages the sample's own pixels. The sharp
// one gives the least-squares fit to the pixels after the decoder's smooth upsampling
// (each pixel 3/4 of its nearer sample and 1/4 of the next one beyond): the upsampler's
// transpose, pixels 2s - 1 .. 2s + 2 weighted 1, 3, 3, 1, followed by the inverse of
// the upsampler's normal matrix, tridiag(3/8, 5/4, 3/8), whose kernel is (-1/3)^|k|
// (cut at kChromaReach and scaled back to unit gain).
struct Filter1d {
  int first;                // the first pixel read for sample s0
  int taps;                 // pixels read per sample
  std::vector<float> w;     // (s1 - s0) × taps weights
  std::vector<int> pixel;   // (s1 - s0) × taps pixels, within the picture
};

Filter1d MakeFilter(int factor, bool sharp, int s0, int s1, int pixels) {
  Filter1d f;
  const int count = s1 - s0;
  if (factor == 1) {
    f.taps = 1;
    f.w.assign(count, 1.0f);
    for (int s = s0; s < s1; ++s) f.pixel.push_back(s);
    return f;
  }
  const int samples = (pixels + 1) / 2;
  if (!sharp) {
    f.taps = 2;
    for (int s = s0; s < s1; ++s) {
      f.pixel.push_back(2 * s);
      f.pixel.push_back(std::min(2 * s + 1, pixels - 1));
      f.w.insert(f.w.end(), {0.5f, 0.5f});
    }
    return f;
  }
  double g[kChromaReach + 1], sum = 0;
  for (int k = 0; k <= kChromaReach; ++k) {
    g[k] = std::pow(-1.0 / 3, k);
    sum += k ? 2 * g[k] : g[k];
  }
  // Every pixel that a sample within reach reads, with its combined weight.
  f.taps = 4 * kChromaReach + 4;
  for (int s = s0; s < s1; ++s) {
    const int base = 2 * (s - kChromaReach) - 1;
    std::vector<double> w(f.taps, 0.0);
    for (int k = -kChromaReach; k <= kChromaReach; ++k) {
      const int t = std::clamp(s + k, 0, samples - 1);
      const double up[4] = {0.25, 0.75, 0.75, 0.25};
      for (int i = 0; i < 4; ++i) {
        const int p = std::clamp(2 * t - 1 + i, 0, pixels - 1);
        w[std::clamp(p - base, 0, f.taps - 1)] += g[std::abs(k)] / (2 * sum) * up[i];
      }
    }
    for (int i = 0; i < f.taps; ++i) {
      f.pixel.push_back(std::clamp(base + i, 0, pixels - 1));
      f.w.push_back(static_cast<float>(w[i]));
    }
  }
  return f;
}

// The box filter of Downsample without its tables: each sample the mean of its two
// (or four) pixels, the same sums in the same order.
// Samples [0, count) of one row of the box filter, each from the pixel pair 2s, 2s + 1
// of the top row alone or of both rows; clamping the pair to the picture is the
// caller's.
template <bool kTwoRows>
LUMESA_CLONES void BoxRow(const float* top, const float* bottom, int count, float* __restrict out) {
  for (int s = 0; s < count; ++s) {
    const float upper = 0.5f * top[2 * s] + 0.5f * top[2 * s + 1];
    out[s] = kTwoRows ? std::clamp(0.5f * upper + 0.5f * (0.5f * bottom[2 * s] + 0.5f * bottom[2 * s + 1]), 0.0f, 255.0f)
                      : std::clamp(upper, 0.0f, 255.0f);
  }
}

void BoxDownsample(const Window& window, int c, const Geometry& g, int fy, Rect want, SampleRect& out) {
  out.x0 = want.x;
  out.y0 = want.y;
  out.width = want.width;
  out.height = want.height;
  out.value.resize(static_cast<size_t>(want.width) * want.height);
  const int lastX = g.width - 1 - window.x0;
  const auto across = [&](const float* row, int s) {
    const int x = 2 * s - window.x0;
    return 0.5f * row[x] + 0.5f * row[std::min(x + 1, lastX)];
  };
  // The samples whose pair lies wholly within the picture.
  const int whole = std::clamp((g.width - 2 * want.x) / 2, 0, want.width);
  for (int t = 0; t < want.height; ++t) {
    const int sy = want.y + t;
    const int ya = (fy == 2 ? 2 * sy : sy) - window.y0;
    const int yb = fy == 2 ? std::min(2 * sy + 1, g.height - 1) - window.y0 : ya;
    const float* top = window.plane[c].data() + static_cast<size_t>(ya) * window.width;
    const float* bottom = window.plane[c].data() + static_cast<size_t>(yb) * window.width;
    float* row = out.value.data() + static_cast<size_t>(t) * want.width;
    const int x = 2 * want.x - window.x0;
    if (fy == 2) {
      BoxRow<true>(top + x, bottom + x, whole, row);
      for (int s = whole; s < want.width; ++s)
        row[s] = std::clamp(0.5f * across(top, want.x + s) + 0.5f * across(bottom, want.x + s), 0.0f, 255.0f);
    } else {
      BoxRow<false>(top + x, nullptr, whole, row);
      for (int s = whole; s < want.width; ++s) row[s] = std::clamp(across(top, want.x + s), 0.0f, 255.0f);
    }
  }
}

// Downsamples chroma plane c for the samples in want.
void Downsample(const Window& window, int c, const Geometry& g, int fx, int fy, bool sharp, Rect want,
                SampleRect& out) {
  const Filter1d hx = MakeFilter(fx, sharp, want.x, want.x + want.width, g.width);
  const Filter1d vy = MakeFilter(fy, sharp, want.y, want.y + want.height, g.height);
  // Horizontal pass over every pixel row the vertical pass reads.
  const int rowLow = *std::min_element(vy.pixel.begin(), vy.pixel.end());
  const int rowHigh = *std::max_element(vy.pixel.begin(), vy.pixel.end());
  std::vector<float> across(static_cast<size_t>(rowHigh - rowLow + 1) * want.width);
  for (int y = rowLow; y <= rowHigh; ++y)
    for (int x = 0; x < want.width; ++x) {
      float sum = 0;
      for (int i = 0; i < hx.taps; ++i) sum += hx.w[x * hx.taps + i] * window.At(c, hx.pixel[x * hx.taps + i], y);
      across[static_cast<size_t>(y - rowLow) * want.width + x] = sum;
    }
  out.x0 = want.x;
  out.y0 = want.y;
  out.width = want.width;
  out.height = want.height;
  out.value.assign(static_cast<size_t>(want.width) * want.height, 0.0f);
  for (int y = 0; y < want.height; ++y) {
    float* row = out.value.data() + static_cast<size_t>(y) * want.width;
    for (int i = 0; i < vy.taps; ++i) {
      const float w = vy.w[y * vy.taps + i];
      const float* from = across.data() + static_cast<size_t>(vy.pixel[y * vy.taps + i] - rowLow) * want.width;
      for (int x = 0; x < want.width; ++x) row[x] += w * from[x];
    }
    for (int x = 0; x < want.width; ++x) row[x] = std::clamp(row[x], 0.0f, 255.0f);
  }
}

// Luma activity: the sum of absolute steps to the right and down neighbours, in
// sixteenths. Every rectangle asked for starts and ends on a multiple of 4 pixels (or
// at the picture's edge), so the steps are summed over 4 × 4 cells and the rectangles
// through a table of prefix sums over the cells. Integers, so that a block's activity
// does not depend on where the window starts.
struct ActivityMap {
  int x0 = 0, y0 = 0, cellsWide = 0, cellsHigh = 0;
  std::vector<int64_t> prefix;  // (cellsWide + 1) × (cellsHigh + 1)
  std::vector<int32_t> steps;   // one row of the window
  std::vector<int64_t> strip;   // one row of cells

  void Build(const Window& window, const Geometry& g) {
    x0 = window.x0;
    y0 = window.y0;
    const int width = window.width, height = window.height;
    cellsWide = (width + 3) / 4;
    cellsHigh = (height + 3) / 4;
    const size_t pitch = static_cast<size_t>(cellsWide) + 1;
    prefix.resize(pitch * (cellsHigh + 1));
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
  void StepRow(const Window& window, const Geometry& g, int y, bool rightEdge) {
    const int width = window.width;
    const bool bottomEdge = y0 + y == g.height - 1;
    if (y + 1 >= window.height && !bottomEdge) {
      std::fill(steps.begin(), steps.end(), 0);
      return;
    }
    const float* here = window.plane[0].data() + static_cast<size_t>(y) * width;
    const float* down = bottomEdge ? here : here + width;
    int32_t* out = steps.data();
    for (int x = 0; x + 1 < width; ++x)
      out[x] = static_cast<int32_t>(16 * (std::fabs(here[x + 1] - here[x]) + std::fabs(down[x] - here[x])) + 0.5f);
    const int last = width - 1;
    out[last] = rightEdge ? static_cast<int32_t>(16 * (0.0f + std::fabs(down[last] - here[last])) + 0.5f) : 0;
  }

  // Mean step per pixel over the rectangle, 4 pixels wider all round within the picture.
  float Mean(const Geometry& g, int xa, int ya, int xb, int yb) const {
    xa = std::max(0, xa - 4) - x0;
    ya = std::max(0, ya - 4) - y0;
    xb = std::min(g.width, xb + 4) - x0;
    yb = std::min(g.height, yb + 4) - y0;
    const size_t pitch = static_cast<size_t>(cellsWide) + 1;
    const int ca = xa / 4, cb = (xb + 3) / 4, ra = ya / 4, rb = (yb + 3) / 4;
    const auto at = [&](int x, int y) { return prefix[y * pitch + x]; };
    const int64_t sum = at(cb, rb) - at(ca, rb) - at(cb, ra) + at(ca, ra);
    return static_cast<float>(sum) / (16.0f * static_cast<float>((xb - xa) * (yb - ya)));
  }
};

}  // namespace

// What one thread keeps from one rectangle of MCUs to the next, so that a band
// allocates (and the system clears) no fresh memory.
struct Workspace {
  Window window;
  SampleRect chroma[3];
  ActivityMap activity;
};

void WorkspaceDeleter::operator()(Workspace* workspace) const { delete workspace; }

WorkspacePtr MakeWorkspace() { return WorkspacePtr(new Workspace); }

Geometry MakeGeometry(int width, int height, PixelFormat format, const Options& options) {
  if (width <= 0 || height <= 0 || width > kMaxDimension || height > kMaxDimension)
    throw std::invalid_argument("the picture's size is beyond what a JPEG can hold");
  Geometry g;
  g.width = width;
  g.height = height;
  g.components = format == PixelFormat::Grey ? 1 : 3;
  if (g.components == 3 && options.subsampling != Subsampling::S444) {
    g.h[0] = 2;
    g.v[0] = options.subsampling == Subsampling::S420 ? 2 : 1;
  }
  g.hmax = g.h[0];
  g.vmax = g.v[0];
  for (int c = 0; c < g.components; ++c) {
    g.compWidth[c] = (width * g.h[c] + g.hmax - 1) / g.hmax;
    g.compHeight[c] = (height * g.v[c] + g.vmax - 1) / g.vmax;
    g.blocksWide[c] = (g.compWidth[c] + 7) / 8;
    g.blocksHigh[c] = (g.compHeight[c] + 7) / 8;
  }
  g.mcuColumns = (width + 8 * g.hmax - 1) / (8 * g.hmax);
  g.mcuRows = (height + 8 * g.vmax - 1) / (8 * g.vmax);
  // A chroma sample reads pixels up to kChromaReach samples of 2 pixels and 2 pixels
  // more away; the masking looks 4 pixels out and one further for its steps.
  g.margin = std::max(5, 2 * kChromaReach + 2);
  return g;
}

Plan MakePlan(const Pixels& pixels, const Options& options) {
  if (options.quality < 1 || options.quality > 100) throw std::invalid_argument("the quality is outside 1 to 100");
  if (options.chromaOffset < -50 || options.chromaOffset > 50)
    throw std::invalid_argument("the chroma quality offset is outside -50 to 50");
  Plan plan;
  plan.geometry = MakeGeometry(pixels.width, pixels.height, pixels.format, options);
  plan.tables = Tables(options);
  for (int t = 0; t < 2; ++t)
    for (int i = 0; i < 64; ++i) plan.divisors[t][i] = plan.tables.table[t][i];
  for (int t = 0; t < 2; ++t)
    for (int k = 0; k < 64; ++k) plan.zigzagDivisors[t][k] = plan.divisors[t][kZigzagOrder[k]];
  plan.techniques = options.techniques;
  plan.tuning = options.tuning ? *options.tuning : DefaultTuning();
  plan.format = pixels.format;
  for (int t = 0; t < 2; ++t) FillRateModel(t, plan.rate[t]);
  return plan;
}

QuantTables Tables(const Options& options) {
  const Tuning& tuning = options.tuning ? *options.tuning : DefaultTuning();
  QuantTables tables;
  const bool tuned = options.techniques.tunedTables;
  FillTable(tables.table[0], 0, options.quality, tuned, tuning);
  FillTable(tables.table[1], 1, std::clamp(options.quality + options.chromaOffset, 1, 100), tuned, tuning);
  return tables;
}

const Tuning& DefaultTuning() {
  static const Tuning tuning;
  return tuning;
}

int McuWidth(const Options& options, PixelFormat format) {
  return format != PixelFormat::Grey && options.subsampling != Subsampling::S444 ? 16 : 8;
}

int McuHeight(const Options& options, PixelFormat format) {
  return format != PixelFormat::Grey && options.subsampling == Subsampling::S420 ? 16 : 8;
}

Rect RegionSource(int width, int height, PixelFormat format, const Options& options, Rect mcus) {
  return SourceOf(MakeGeometry(width, height, format, options), mcus);
}

Rect SourceOf(const Geometry& g, Rect mcus) {
  const int mw = 8 * g.hmax, mh = 8 * g.vmax;
  const int x0 = std::max(0, mcus.x * mw - g.margin), y0 = std::max(0, mcus.y * mh - g.margin);
  const int x1 = std::min(g.width, (mcus.x + mcus.width) * mw + g.margin);
  const int y1 = std::min(g.height, (mcus.y + mcus.height) * mh + g.margin);
  return {x0, y0, x1 - x0, y1 - y0};
}

void CountAc(const int16_t* levels, long* counts) {
  int previous = 0;
  for (uint64_t nonzero = NonZeroAc(levels); nonzero; nonzero &= nonzero - 1) {
    const int k = __builtin_ctzll(nonzero);
    int run = k - previous - 1;
    for (; run > 15; run -= 16) ++counts[0xF0];
    ++counts[run << 4 | SizeCategory(levels[k])];
    previous = k;
  }
  if (previous < 63) ++counts[0x00];  // end of block
}

// Every block goes through here: the AVX2 version does the transform eight lanes at a
// time.
LUMESA_CLONES bool AnalyseMcus(const Plan& plan, const Pixels& pixels, Rect mcus, AnalysisSink& sink,
                               const std::atomic<bool>* cancel, Workspace* workspace) {
  const Geometry& g = plan.geometry;
  if (mcus.width <= 0 || mcus.height <= 0) return true;
  if (mcus.x < 0 || mcus.y < 0 || mcus.x + mcus.width > g.mcuColumns || mcus.y + mcus.height > g.mcuRows)
    throw std::invalid_argument("the rectangle of MCUs is outside the picture");
  const Rect need = SourceOf(g, mcus);
  const int heldWidth = pixels.heldWidth ? pixels.heldWidth : g.width - pixels.left;
  const int heldHeight = pixels.heldHeight ? pixels.heldHeight : g.height - pixels.top;
  if (need.x < pixels.left || need.y < pixels.top || need.x + need.width > pixels.left + heldWidth ||
      need.y + need.height > pixels.top + heldHeight)
    throw std::invalid_argument("the pixels do not hold the part of the picture the blocks need");

  WorkspacePtr own;
  if (!workspace) {
    own = MakeWorkspace();
    workspace = own.get();
  }
  Window& window = workspace->window;
  ConvertWindow(pixels, g.components, need, window);

  // The chroma samples of the rectangle's blocks, downsampled in one go.
  SampleRect* chroma = workspace->chroma;
  for (int c = 1; c < g.components; ++c) {
    const int fx = g.hmax / g.h[c], fy = g.vmax / g.v[c];
    if (fx == 1 && fy == 1) continue;
    const int bx0 = mcus.x * g.h[c], by0 = mcus.y * g.v[c];
    const int bx1 = std::min(g.blocksWide[c], (mcus.x + mcus.width) * g.h[c]);
    const int by1 = std::min(g.blocksHigh[c], (mcus.y + mcus.height) * g.v[c]);
    const Rect want{bx0 * 8, by0 * 8, std::min(g.compWidth[c], bx1 * 8) - bx0 * 8,
                    std::min(g.compHeight[c], by1 * 8) - by0 * 8};
    if (plan.techniques.sharpChroma || fx != 2)
      Downsample(window, c, g, fx, fy, plan.techniques.sharpChroma, want, chroma[c]);
    else
      BoxDownsample(window, c, g, fy, want, chroma[c]);
  }
  ActivityMap& activity = workspace->activity;
  if (plan.techniques.masking) activity.Build(window, g);

  const Tuning& tuning = plan.tuning;
  // Activity ratios whose power certainly lies beyond the mask's bounds (with room for
  // the power's rounding) need no power at all.
  const bool saturates = tuning.maskPower > 0 && tuning.maskLow > 0 && tuning.maskLow <= tuning.maskHigh;
  const double lowRatio = saturates ? std::pow(tuning.maskLow, 1 / tuning.maskPower) * (1 - 1e-9) : 0;
  const double highRatio = saturates ? std::pow(tuning.maskHigh, 1 / tuning.maskPower) * (1 + 1e-9) : 0;
  alignas(32) float samples[64], coefficients[64];
  for (int my = mcus.y; my < mcus.y + mcus.height; ++my) {
    if (cancel && cancel->load(std::memory_order_relaxed)) return false;
    for (int mx = mcus.x; mx < mcus.x + mcus.width; ++mx)
      for (int c = 0; c < g.components; ++c) {
        const int fx = g.hmax / g.h[c], fy = g.vmax / g.v[c];
        const bool down = fx > 1 || fy > 1;
        // Where the component's samples are: the window's plane or the downsampled one.
        const float* plane = down ? chroma[c].value.data() : window.plane[c].data();
        const int ox = down ? chroma[c].x0 : window.x0, oy = down ? chroma[c].y0 : window.y0;
        const ptrdiff_t pitch = down ? chroma[c].width : window.width;
        for (int by = my * g.v[c]; by < (my + 1) * g.v[c] && by < g.blocksHigh[c]; ++by)
          for (int bx = mx * g.h[c]; bx < (mx + 1) * g.h[c] && bx < g.blocksWide[c]; ++bx) {
            if (bx * 8 + 8 <= g.compWidth[c] && by * 8 + 8 <= g.compHeight[c]) {
              const float* from = plane + (by * 8 - oy) * pitch + (bx * 8 - ox);
              for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x) samples[y * 8 + x] = from[y * pitch + x] - 128;
            } else {
              // Padding beyond the picture repeats its last row and column.
              for (int y = 0; y < 8; ++y) {
                const int sy = std::min(by * 8 + y, g.compHeight[c] - 1);
                for (int x = 0; x < 8; ++x) {
                  const int sx = std::min(bx * 8 + x, g.compWidth[c] - 1);
                  samples[y * 8 + x] = plane[(sy - oy) * pitch + (sx - ox)] - 128;
                }
              }
            }
            ForwardDct(samples, coefficients);
            float mask = 1;
            if (plan.techniques.masking) {
              const float busy = activity.Mean(g, bx * 8 * fx, by * 8 * fy, std::min(g.width, (bx + 1) * 8 * fx),
                                               std::min(g.height, (by + 1) * 8 * fy));
              const double ratio = busy / tuning.maskRef;
              if (saturates && ratio <= lowRatio)
                mask = static_cast<float>(tuning.maskLow);
              else if (saturates && ratio >= highRatio)
                mask = static_cast<float>(tuning.maskHigh);
              else
                mask = static_cast<float>(std::clamp(std::pow(ratio, tuning.maskPower), tuning.maskLow, tuning.maskHigh));
            }
            sink.Analysed(c, bx, by, coefficients, mask);
          }
      }
  }
  return true;
}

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
    for (int k = 0; k < 64; ++k) natural[kZigzagOrder[k]] = levels[k];
  }
  // Built here, then stored whole: 64 scattered stores into the blocks' large store cost
  // more than the copy.
  std::memcpy(out, natural, sizeof natural);
}

namespace {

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
template <class F, class I, uint64_t (*Mask)(I)>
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
    classes.certain |= Mask(g > (bits + limits.lambda * at) + limits.margin) << k;
    classes.hopeless |= Mask(g <= bits + limits.low) << k;
    // The largest level of the size below (2^(s-1) - 1) and of the one below that err
    // least among the smaller sizes; sizes of one need nothing.
    const F power = F((e + 126) << 23);  // 2^(s-1)
    const F near = a - (power - one), far = a - (power * half - one), kept = (a - r) * (a - r);
    const I keeps = (near * near - kept > limits.widest) & ((e < 3) | (far * far - kept > limits.widestBelow)) &
                    (r <= largest);
    classes.sized |= Mask((e == 1) | keeps) << k;
  }
  return classes;
}

using Four = float __attribute__((vector_size(16)));
using FourInts = int __attribute__((vector_size(16)));
using EightInts = int __attribute__((vector_size(32)));

#if defined(__SSE2__)
inline uint64_t MaskFour(FourInts lanes) {
  return static_cast<uint64_t>(_mm_movemask_ps(_mm_castsi128_ps(__m128i(lanes))));
}
#else
inline uint64_t MaskFour(FourInts lanes) {
  uint64_t bits = 0;
  for (int i = 0; i < 4; ++i) bits |= static_cast<uint64_t>(lanes[i] < 0) << i;
  return bits;
}
#endif

Classes ClassifyFour(const float* magnitude, const Limits& limits, float* rounded, float* gain, int* size) {
  return ClassifyLanes<Four, FourInts, MaskFour>(magnitude, limits, rounded, gain, size);
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"))) inline uint64_t MaskEight(EightInts lanes) {
  return static_cast<uint64_t>(_mm256_movemask_ps(_mm256_castsi256_ps(__m256i(lanes))));
}

__attribute__((target("avx2"))) Classes ClassifyEight(const float* magnitude, const Limits& limits, float* rounded,
                                                      float* gain, int* size) {
  return ClassifyLanes<Eight, EightInts, MaskEight>(magnitude, limits, rounded, gain, size);
}
#endif

// Eight lanes where the processor has them.
Classes Classify(const float* magnitude, const Limits& limits, float* rounded, float* gain, int* size) {
#if defined(__x86_64__) && defined(__GNUC__)
  static const bool eight = __builtin_cpu_supports("avx2");
  if (eight) return ClassifyEight(magnitude, limits, rounded, gain, size);
#endif
  return ClassifyFour(magnitude, limits, rounded, gain, size);
}

}  // namespace

// The trellis minimises error + lambda * bits over its candidates exactly (a dynamic
// programme over the position of the last non-zero level). So a level is certain to be
// non-zero when giving up its rounded value costs more error than any bits it could
// save: otherwise putting the rounded value back would lower the cost. The bits it can
// save depend on how far the neighbouring certain levels are, so the proof is repeated
// as more levels turn out certain; likewise for a level certain to keep its size. The
// trellis works in single precision: a margin far above the rounding of its sums (a
// few hundred operations on values below the block's energy plus its bits) keeps every
// proof on the safe side.
LUMESA_CLONES int16_t FloorBlock(const Plan& plan, int component, const float* coefficients, float mask,
                                 AcFloor& floor, Order order) {
  const int t = component == 0 ? 0 : 1;
  float steps[64];
  Steps(plan, t, coefficients, order, steps);
  const int16_t dc = Clamp11(std::lround(steps[0]));
  long* symbols = floor.symbol[t];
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
  Four sum{};
  for (int k = 0; k < 64; k += 4) {
    Four a;
    std::memcpy(&a, magnitude + k, sizeof a);
    sum += a * a;
  }
  const float energy = (sum[0] + sum[1]) + (sum[2] + sum[3]) - magnitude[0] * magnitude[0];
  const float margin = 3e-5f * (std::max(energy, 0.0f) + 100);
  const Limits limits{lambda, lambda * static_cast<float>(bounds.low[t]) + margin,
                      lambda * static_cast<float>(bounds.widest[t]) + margin,
                      lambda * static_cast<float>(bounds.widestBelow[t]) + margin, margin, bounds.at[t]};
  Classes classes = Classify(magnitude, limits, rounded, gain, size);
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
    const uint64_t sizes = EightBytes(size + 8 * c);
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
  floor.extraBits += extraBits;
  if (!(candidates >> 63)) ++symbols[0x00];  // the last position rounds to zero: an end of block
  floor.open += __builtin_popcountll(open);
  return dc;
}

namespace {

// Quantises each block as it is analysed.
class Quantiser : public AnalysisSink {
 public:
  Quantiser(const Plan& plan, BlockSink& sink, AcCounts* counts) : plan_(plan), sink_(sink), counts_(counts) {}
  void Analysed(int component, int x, int y, const float* coefficients, float mask) override {
    QuantiseBlock(plan_, component, coefficients, mask, sink_.Block(component, x, y), counts_);
  }

 private:
  const Plan& plan_;
  BlockSink& sink_;
  AcCounts* counts_;
};

}  // namespace

bool QuantiseMcus(const Plan& plan, const Pixels& pixels, Rect mcus, BlockSink& sink,
                  const std::atomic<bool>* cancel, Workspace* workspace, AcCounts* counts) {
  Quantiser quantiser(plan, sink, counts);
  return AnalyseMcus(plan, pixels, mcus, quantiser, cancel, workspace);
}

}  // namespace compact
