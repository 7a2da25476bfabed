// SPDX-License-Identifier: GPL-3.0-or-later
#include "JpegTransform.h"

#include "Lanes.h"

namespace jpegtransform {

namespace {
// Fixed-point weights of the colour conversion, 16 fractional bits.
constexpr int32_t kRY = 19595, kGY = 38470, kBY = 7471;  // 0.299, 0.587, 0.114
constexpr int32_t kRCb = 11059, kGCb = 21709;            // 0.16874, 0.33126
constexpr int32_t kGCr = 27439, kBCr = 5329;             // 0.41869, 0.08131
constexpr int32_t kHalf = 32768;                         // 0.5
// Chroma is centred on 128 and rounded with a half less a hair, so that 255 stays 255.
constexpr int32_t kChromaBias = (128 << 16) + kHalf - 1;

// DCT constants, 13 fractional bits; the row pass keeps 2 extra bits of precision.
constexpr int kConstBits = 13, kPass1Bits = 2;
constexpr int32_t k0_298 = 2446, k0_390 = 3196, k0_541 = 4433, k0_765 = 6270, k0_899 = 7373, k1_175 = 9633,
                  k1_501 = 12299, k1_847 = 15137, k1_961 = 16069, k2_053 = 16819, k2_562 = 20995,
                  k3_072 = 25172;

constexpr int32_t Descale(int32_t x, int n) { return (x + (1 << (n - 1))) >> n; }

// One 8-point pass of the DCT over in[0], in[step], ... in[7·step]. The even outputs
// 0 and 4 are scaled by `evenShift` (left when positive, rounded right when
// negative); the rest are descaled by `oddBits`.
inline void Dct8(const int32_t* in, int step, int32_t* out, int outStep, int evenShift, int oddBits) {
  const int32_t d0 = in[0], d1 = in[step], d2 = in[2 * step], d3 = in[3 * step];
  const int32_t d4 = in[4 * step], d5 = in[5 * step], d6 = in[6 * step], d7 = in[7 * step];
  const int32_t s07 = d0 + d7, s16 = d1 + d6, s25 = d2 + d5, s34 = d3 + d4;
  int32_t t7 = d0 - d7, t6 = d1 - d6, t5 = d2 - d5, t4 = d3 - d4;

  const int32_t e0 = s07 + s34, e3 = s07 - s34, e1 = s16 + s25, e2 = s16 - s25;
  if (evenShift >= 0) {
    out[0] = (e0 + e1) * (1 << evenShift);
    out[4 * outStep] = (e0 - e1) * (1 << evenShift);
  } else {
    out[0] = Descale(e0 + e1, -evenShift);
    out[4 * outStep] = Descale(e0 - e1, -evenShift);
  }
  const int32_t r = (e2 + e3) * k0_541;
  out[2 * outStep] = Descale(r + e3 * k0_765, oddBits);
  out[6 * outStep] = Descale(r - e2 * k1_847, oddBits);

  // Odd half: the rotation network of the Loeffler-Ligtenberg-Moschytz DCT.
  int32_t z1 = t4 + t7, z2 = t5 + t6, z3 = t4 + t6, z4 = t5 + t7;
  const int32_t z5 = (z3 + z4) * k1_175;
  t4 *= k0_298;
  t5 *= k2_053;
  t6 *= k3_072;
  t7 *= k1_501;
  z1 *= -k0_899;
  z2 *= -k2_562;
  z3 = z3 * -k1_961 + z5;
  z4 = z4 * -k0_390 + z5;
  out[7 * outStep] = Descale(t4 + z1 + z3, oddBits);
  out[5 * outStep] = Descale(t5 + z2 + z4, oddBits);
  out[3 * outStep] = Descale(t6 + z2 + z3, oddBits);
  out[1 * outStep] = Descale(t7 + z1 + z4, oddBits);
}

}  // namespace

namespace {

// The transforms run over every pixel of a picture: kernels, each run by the version
// of its pass the processor takes.
LUMESA_KERNEL void BgrToYccOf(const uint8_t* bgr, int width, uint8_t* y, uint8_t* cb, uint8_t* cr) {
  for (int x = 0; x < width; ++x) {
    const int32_t b = bgr[3 * x], g = bgr[3 * x + 1], r = bgr[3 * x + 2];
    y[x] = static_cast<uint8_t>((kRY * r + kGY * g + kBY * b + kHalf) >> 16);
    cb[x] = static_cast<uint8_t>((-kRCb * r - kGCb * g + kHalf * b + kChromaBias) >> 16);
    cr[x] = static_cast<uint8_t>((kHalf * r - kGCr * g - kBCr * b + kChromaBias) >> 16);
  }
}

// The rounding bias alternates between neighbours so that no direction is favoured.
LUMESA_KERNEL void Downsample2x1Of(const uint8_t* row, int count, uint8_t* out) {
  for (int x = 0; x < count; ++x) out[x] = static_cast<uint8_t>((row[2 * x] + row[2 * x + 1] + (x & 1)) >> 1);
}

LUMESA_KERNEL void Downsample2x2Of(const uint8_t* row0, const uint8_t* row1, int count, uint8_t* out) {
  for (int x = 0; x < count; ++x) {
    const int sum = row0[2 * x] + row0[2 * x + 1] + row1[2 * x] + row1[2 * x + 1];
    out[x] = static_cast<uint8_t>((sum + 1 + (x & 1)) >> 2);
  }
}

LUMESA_KERNEL void ForwardDctOf(const uint8_t* samples, int stride, int16_t out[64]) {
  int32_t centred[64], rows[64], cols[64];
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) centred[r * 8 + c] = samples[r * stride + c] - 128;
  for (int r = 0; r < 8; ++r) Dct8(centred + r * 8, 1, rows + r * 8, 1, kPass1Bits, kConstBits - kPass1Bits);
  for (int c = 0; c < 8; ++c) Dct8(rows + c, 8, cols + c, 8, -kPass1Bits, kConstBits + kPass1Bits);
  for (int i = 0; i < 64; ++i) out[i] = static_cast<int16_t>(cols[i]);
}

}  // namespace

LUMESA_TWO_WAYS(void, BgrToYcc, (const uint8_t* bgr, int width, uint8_t* y, uint8_t* cb, uint8_t* cr),
                (bgr, width, y, cb, cr), BgrToYccOf)
LUMESA_TWO_WAYS(void, Downsample2x1, (const uint8_t* row, int count, uint8_t* out), (row, count, out),
                Downsample2x1Of)
LUMESA_TWO_WAYS(void, Downsample2x2, (const uint8_t* row0, const uint8_t* row1, int count, uint8_t* out),
                (row0, row1, count, out), Downsample2x2Of)
LUMESA_TWO_WAYS(void, ForwardDct, (const uint8_t* samples, int stride, int16_t out[64]), (samples, stride, out),
                ForwardDctOf)

Divisors MakeDivisors(const uint16_t table[64]) {
  Divisors divisors;
  for (int i = 0; i < 64; ++i) {
    // The DCT's outputs are 8 times too large, so the divisor is 8 × entry. A 16-bit
    // reciprocal r with a shift s and a correction c gives floor((x + c) · r / 2^s),
    // which equals the rounded quotient for every 16-bit x. Baseline entries are
    // 1..255, which keeps every value in 16 bits.
    const uint32_t divisor = static_cast<uint32_t>(table[i] < 1 ? 1 : table[i] > 255 ? 255 : table[i]) * 8;
    int log2 = 0;
    while ((divisor >> (log2 + 1)) != 0) ++log2;
    int shift = 16 + log2;
    uint32_t reciprocal = (1u << shift) / divisor;
    const uint32_t remainder = (1u << shift) % divisor;
    uint32_t correction = divisor / 2;
    if (remainder == 0) {  // a power of two: the reciprocal needs one bit less
      reciprocal >>= 1;
      --shift;
    } else if (remainder <= divisor / 2) {
      ++correction;
    } else {
      ++reciprocal;
    }
    divisors.reciprocal[i] = static_cast<uint16_t>(reciprocal);
    divisors.correction[i] = static_cast<uint16_t>(correction);
    divisors.scale[i] = static_cast<uint16_t>(1u << (32 - shift));
  }
  return divisors;
}

namespace {

// Two high-half multiplies: ((|x| + c) · r >> 16) · 2^(32-s) >> 16.
LUMESA_KERNEL void QuantizeEightLanes(const int16_t in[64], const Divisors& divisors, int16_t out[64]) {
#if defined(__SSE2__)
  for (int i = 0; i < 64; i += 8) {
    auto at = [i](const auto* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)); };
    const __m128i value = at(in);
    const __m128i sign = _mm_srai_epi16(value, 15);
    __m128i q = _mm_sub_epi16(_mm_xor_si128(value, sign), sign);
    q = _mm_add_epi16(q, at(divisors.correction));
    q = _mm_mulhi_epu16(q, at(divisors.reciprocal));
    q = _mm_mulhi_epu16(q, at(divisors.scale));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_sub_epi16(_mm_xor_si128(q, sign), sign));
  }
#else
  for (int i = 0; i < 64; ++i) {
    const int16_t value = in[i];
    const int16_t sign = static_cast<int16_t>(value >> 15);
    const uint16_t magnitude = static_cast<uint16_t>((value ^ sign) - sign);
    const uint16_t biased = static_cast<uint16_t>(magnitude + divisors.correction[i]);
    const uint16_t high = static_cast<uint16_t>((uint32_t(biased) * divisors.reciprocal[i]) >> 16);
    const uint16_t quotient = static_cast<uint16_t>((uint32_t(high) * divisors.scale[i]) >> 16);
    out[i] = static_cast<int16_t>((quotient ^ sign) - sign);
  }
#endif
}

#if defined(LUMESA_HAVE_WIDE)
// Sixteen coefficients at a time; every quality of the size curve quantises every
// block of the picture once.
LUMESA_WIDE LUMESA_KERNEL void QuantizeSixteenLanes(const int16_t in[64], const Divisors& divisors, int16_t out[64]) {
  for (int i = 0; i < 64; i += 16) {
    const __m256i value = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
    const __m256i sign = _mm256_srai_epi16(value, 15);
    __m256i q = _mm256_sub_epi16(_mm256_xor_si256(value, sign), sign);
    q = _mm256_add_epi16(q, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(divisors.correction + i)));
    q = _mm256_mulhi_epu16(q, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(divisors.reciprocal + i)));
    q = _mm256_mulhi_epu16(q, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(divisors.scale + i)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_sub_epi16(_mm256_xor_si256(q, sign), sign));
  }
}
#endif

}  // namespace

LUMESA_TWO_KERNELS(void, Quantize, (const int16_t in[64], const Divisors& divisors, int16_t out[64]),
                   (in, divisors, out), QuantizeEightLanes, QuantizeSixteenLanes)

uint64_t NonZeroMask(const int16_t block[64]) { return lanes::NonZero64(block); }

}  // namespace jpegtransform
