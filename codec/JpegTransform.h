// SPDX-License-Identifier: GPL-3.0-or-later
// The lossless front half of the JPEG encoder, written to give the very numbers the
// library's baseline path gives: RGB to YCbCr, chroma downsampling and the integer
// forward DCT, and the quantiser that follows them. JpegPrepared runs the front half
// once per picture and the quantiser once per quality.
#pragma once

#include <array>
#include <cstdint>

namespace jpegtransform {

// One row of BGR pixels to Y, Cb and Cr (8-bit, full resolution).
void BgrToYcc(const uint8_t* bgr, int width, uint8_t* y, uint8_t* cb, uint8_t* cr);

// Chroma downsampling of `count` output samples: 2×1 (one input row) or 2×2 (two).
// The inputs hold 2 × count samples.
void Downsample2x1(const uint8_t* row, int count, uint8_t* out);
void Downsample2x2(const uint8_t* row0, const uint8_t* row1, int count, uint8_t* out);

// The integer (slow, accurate) forward DCT of one 8×8 block of samples, each row
// `stride` bytes apart. The coefficients come out in natural order, scaled up by 8.
void ForwardDct(const uint8_t* samples, int stride, int16_t out[64]);

// Quantisation by one table entry as the library does it: a reciprocal multiply that
// rounds |coefficient| / (8 × entry) to nearest, halves away from zero.
// Kept as three arrays in natural order so that the loop vectorises.
struct Divisors {
  uint16_t reciprocal[64], correction[64], scale[64];
};
Divisors MakeDivisors(const uint16_t table[64]);
void Quantize(const int16_t in[64], const Divisors& divisors, int16_t out[64]);

// Bit i set when coefficient i (natural order) is not zero.
uint64_t NonZeroMask(const int16_t block[64]);

// Zigzag position k (0..63) to natural index: even diagonals run up and to the
// right, odd ones down and to the left.
constexpr std::array<uint8_t, 64> MakeNaturalOrder() {
  std::array<uint8_t, 64> order{};
  int k = 0;
  for (int sum = 0; sum <= 14; ++sum) {
    for (int i = 0; i <= sum; ++i) {
      const int row = sum % 2 == 0 ? sum - i : i;
      const int col = sum - row;
      if (row < 8 && col < 8) order[k++] = static_cast<uint8_t>(row * 8 + col);
    }
  }
  return order;
}
inline constexpr std::array<uint8_t, 64> kNaturalOrder = MakeNaturalOrder();

}  // namespace jpegtransform
