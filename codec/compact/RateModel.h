// SPDX-License-Identifier: GPL-3.0-or-later
// Inside the compact encoder: what a block's AC symbols cost (a fixed model, the same
// for every picture, so that each block's levels depend on its own pixels alone) and
// how often a scan codes each of them.
#pragma once

#include <cstdint>

namespace compact {

// Bits of each AC symbol (run << 4 | size, the size's extra bits included) and of the
// end-of-block and sixteen-zeros symbols: a fixed model of what a block costs, the same
// for every picture.
struct RateModel {
  float ac[256];
  float eob, zrl;
  // Bits of a level of size s after run zeros (sixteen-zero symbols included), by run
  // and size.
  float runBits[64][16];
};

// The rate model of a table (0: luma, 1: chroma): the bits of each symbol in the
// standard tables.
void FillRateModel(int table, RateModel& rate);

// The size category of a level: the bits of its magnitude.
inline int SizeCategory(int level) {
  const unsigned magnitude = static_cast<unsigned>(level < 0 ? -level : level);
  return magnitude ? 32 - __builtin_clz(magnitude) : 0;
}

// How often a scan codes each AC symbol (run << 4 | size; 0x00 end of block, 0xF0
// sixteen zeros), by table (0: luma, 1: chroma); 257 entries as libjpeg's table
// builder wants them.
struct AcCounts {
  long symbol[2][257] = {};
};
// Adds the AC symbols of one block's levels (zigzag order) to counts.
void CountAc(const int16_t* levels, long* counts);

}  // namespace compact
