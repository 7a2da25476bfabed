// SPDX-License-Identifier: GPL-3.0-or-later
// The quantisation tables: the classic ones scaled as the standard encoder scales
// them, or the tuned ones, whose steps grow with the frequency's radius.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Compact.h"

namespace compact {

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

// A percentage for the base steps: quality 25 gives 200, 50 gives 100, 75 gives 50 and 100 gives
// 0. Clamping first keeps a quality of 0 from dividing by zero.
int QualityScale(int quality) {
  quality = std::clamp(quality, 1, 100);
  return quality < 50 ? 5000 / quality : 200 - 2 * quality;
}

// Rounds to the nearest whole step, then limits it to 1 to 255: a base of 16 at scale 50 gives
// 8.5, floored to 8. The lower limit matters at scale 0, where the result would be 0 and the step
// is later a divisor; the upper one keeps it within a baseline table's 8 bits.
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
    // Column and row are the horizontal and vertical frequencies, and dividing by 7 puts the end
    // of the first row (i = 7) at radius 1, where a tuned step is base * (1 + slope). The far
    // corner, i = 63, reaches about 1.41.
    const double radius = std::hypot(i % 8, i / 8) / 7;
    const double step = tuned ? base * (1 + slope * std::pow(radius, power)) : kClassic[which][i];
    table[i] = ScaledStep(step, scale);
  }
}

}  // namespace

// Table 0 serves luma and table 1 chroma, in natural order.
QuantTables Tables(const Options& options) {
  const Tuning& tuning = options.tuning ? *options.tuning : DefaultTuning();
  QuantTables tables;
  const bool tuned = options.techniques.tunedTables;
  FillTable(tables.table[0], 0, options.quality, tuned, tuning);
  // The offset shifts the chroma quality before the scale is worked out, and the sum is held to 1
  // to 100: quality 95 with an offset of 10 uses 100.
  FillTable(tables.table[1], 1, std::clamp(options.quality + options.chromaOffset, 1, 100), tuned, tuning);
  return tables;
}

}  // namespace compact
