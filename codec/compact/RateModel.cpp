// SPDX-License-Identifier: GPL-3.0-or-later
#include "RateModel.h"

#include "Lanes.h"
#include "Writer.h"

namespace compact {

void FillRateModel(int t, RateModel& rate) {
  uint8_t lengths[256];
  StandardAcLengths(t, lengths);
  // The low four bits of a symbol are its size, which is also the number of extra bits that follow
  // the code: 0x23 costs its code length plus 3.
  for (int s = 0; s < 256; ++s) rate.ac[s] = static_cast<float>(lengths[s] + (s & 15));
  rate.eob = lengths[0x00];
  rate.zrl = lengths[0xF0];
  // A run of 35 before a size 2 level costs two zrl symbols plus symbol 0x32.
  for (int run = 0; run < 64; ++run)
    for (int s = 0; s < 16; ++s)
      rate.runBits[run][s] = static_cast<float>(run >> 4) * rate.zrl + rate.ac[(run & 15) << 4 | s];
}

void CountAc(const int16_t* levels, long* counts) {
  int previous = 0;
  // Bit 0, the DC, is masked out, and each step clears the lowest set bit, so only non-zero AC
  // levels are visited. From position 0 to 20 the run is 19: one 0xF0, then a run of 3.
  for (uint64_t nonzero = lanes::NonZero64(levels) & ~uint64_t(1); nonzero; nonzero &= nonzero - 1) {
    const int k = __builtin_ctzll(nonzero);
    int run = k - previous - 1;
    for (; run > 15; run -= 16) ++counts[0xF0];
    ++counts[run << 4 | SizeCategory(levels[k])];
    previous = k;
  }
  // A block whose last level sits at position 63 is already full and takes no end-of-block symbol.
  if (previous < 63) ++counts[0x00];  // end of block
}

}  // namespace compact
