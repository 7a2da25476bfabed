// SPDX-License-Identifier: GPL-3.0-or-later
#include "JpegFloor.h"

#include <algorithm>

#include "JpegTransform.h"

namespace jpegtransform {

namespace {
constexpr int32_t kNever = FloorTable::kNever;

constexpr std::array<uint8_t, 64> MakeZigzagOf() {
  std::array<uint8_t, 64> position{};
  for (int k = 0; k < 64; ++k) position[kNaturalOrder[k]] = static_cast<uint8_t>(k);
  return position;
}
constexpr std::array<uint8_t, 64> kZigzagOf = MakeZigzagOf();  // natural index to zigzag position

int32_t Add(int32_t a, int32_t b) { return std::min(kNever, a + b); }

// cheapest[r][s]: the least cost of a symbol for r zeros (0..15) followed by a
// coefficient of category s or more, magnitude bits included.
FloorTable Build(const int32_t cheapest[16][16], int32_t zrl, int32_t eob, int32_t dc) {
  FloorTable table;
  int32_t anyNext[63];  // the least cost of r zeros followed by any non-zero coefficient
  for (int r = 0; r < 63; ++r) {
    const int32_t zrls = r >= 16 ? (zrl == kNever ? kNever : std::min(kNever, (r / 16) * zrl)) : 0;
    anyNext[r] = kNever;
    for (int s = 1; s < 16; ++s) {
      int32_t best = Add(zrls, cheapest[r % 16][s]);
      // A new non-zero coefficient j zeros in splits the run in two.
      for (int j = 0; j < r; ++j) best = std::min(best, Add(anyNext[j], table.segment[r - j - 1][s]));
      table.segment[r][s] = best;
      anyNext[r] = std::min(anyNext[r], best);
    }
    table.segment[r][0] = anyNext[r];  // unused: category 0 is a zero
  }
  table.tail[0] = 0;
  for (int t = 1; t < 64; ++t) {
    int32_t best = eob;
    for (int j = 0; j < t; ++j) best = std::min(best, Add(anyNext[j], table.tail[t - j - 1]));
    table.tail[t] = best;
  }
  table.dc = dc;
  return table;
}
}  // namespace

FloorTable FixedTableFloor(const uint8_t dcLength[16], const uint8_t acLength[256]) {
  int32_t cheapest[16][16];
  for (int r = 0; r < 16; ++r) {
    int32_t best = kNever;
    cheapest[r][0] = kNever;
    for (int s = 15; s >= 1; --s) {
      const uint8_t length = acLength[(r << 4) | s];
      if (length != 0) best = std::min(best, int32_t(length) + s);
      cheapest[r][s] = best;
    }
  }
  int32_t dc = kNever;
  for (int c = 0; c < 16; ++c)
    if (dcLength[c] != 0) dc = std::min(dc, int32_t(dcLength[c]) + c);
  return Build(cheapest, acLength[0xF0] ? acLength[0xF0] : kNever, acLength[0] ? acLength[0] : kNever, dc);
}

FloorTable AnyTableFloor() {
  int32_t cheapest[16][16];
  for (int r = 0; r < 16; ++r)
    for (int s = 0; s < 16; ++s) cheapest[r][s] = s == 0 ? kNever : 1 + s;
  return Build(cheapest, 0, 0, 1);
}

int64_t BlockFloorBits(const FloorTable& table, const int16_t quantized[64]) {
  // Most blocks hold a few non-zero coefficients: visit those alone, in zigzag order.
  uint64_t natural = NonZeroMask(quantized) & ~uint64_t(1);
  uint64_t zigzag = 0;
  for (; natural != 0; natural &= natural - 1) zigzag |= uint64_t(1) << kZigzagOf[__builtin_ctzll(natural)];
  int64_t bits = table.dc;
  int last = 0;
  for (; zigzag != 0; zigzag &= zigzag - 1) {
    const int k = __builtin_ctzll(zigzag);
    const int value = quantized[kNaturalOrder[k]];
    const unsigned magnitude = static_cast<unsigned>(value < 0 ? -value : value);
    bits += table.segment[k - last - 1][32 - __builtin_clz(magnitude)];
    last = k;
  }
  return bits + table.tail[63 - last];
}

}  // namespace jpegtransform
