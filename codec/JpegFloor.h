// SPDX-License-Identifier: GPL-3.0-or-later
// The least number of bits a block can cost once any of its coefficients grows.
//
// A higher quality divides by table entries that are never larger, so every
// quantised coefficient keeps at least its magnitude, and zeros may become non-zero.
// For each non-zero coefficient of a block, the bound takes the cheapest way the run
// of zeros before it could be split by new non-zero coefficients, and the same for
// the zeros after the last one; the sum bounds the block at this quality and at every
// higher one. The size curve's quality search relies on it to rule out all higher
// qualities at once.
#pragma once

#include <cstdint>

namespace jpegtransform {

struct FloorTable {
  static constexpr int32_t kNever = 1 << 20;  // a symbol the table cannot code
  int32_t segment[63][16];  // [zeros before][magnitude category 1..15]
  int32_t tail[64];         // [zeros after the last non-zero coefficient]
  int32_t dc;               // the cheapest DC code
};

// For fixed Huffman tables given by their code lengths (0: the symbol has no code).
FloorTable FixedTableFloor(const uint8_t dcLength[16], const uint8_t acLength[256]);
// For tables the encoder makes per picture and for progressive scans: every symbol
// costs at least one bit besides its magnitude bits, and runs and block ends may be
// shared.
FloorTable AnyTableFloor();

// The bound for one quantised block (natural order).
int64_t BlockFloorBits(const FloorTable& table, const int16_t quantized[64]);

}  // namespace jpegtransform
