// SPDX-License-Identifier: GPL-3.0-or-later
// The engine's vector code, one home: lane types, the few masks the algorithms need,
// and the one choice between the plain and the wide (AVX2) versions of a pass.
//
// A pass that runs over every pixel or block is written once, as a kernel (always
// inlined), and compiled twice by LUMESA_TWO_WAYS: plain for every x86-64 (SSE2) and
// wide for AVX2. Which one runs is decided once, on first use, from the processor, and
// a test can force the plain one. Both do the same operations lane by lane, and no
// multiply-add is fused (-ffp-contract=off), so both give the same bytes.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define LUMESA_HAVE_WIDE 1
#define LUMESA_WIDE __attribute__((target("avx2")))
#endif

// A kernel: inlined into each version of the pass that calls it, so that it is
// compiled for that version's instructions.
#define LUMESA_KERNEL inline __attribute__((always_inline))

namespace lanes {

// Whether the wide versions run: the processor has AVX2 and no test forbade them.
bool Wide();

namespace testing {
// While set, every pass runs its plain version.
void ForcePlain(bool plain);
}  // namespace testing

// Four and eight floats, and ints in the same lanes: one vector register with AVX,
// two without.
using Four = float __attribute__((vector_size(16)));
using FourInts = int __attribute__((vector_size(16)));
using Eight = float __attribute__((vector_size(32)));
using EightInts = int __attribute__((vector_size(32)));

// Bit i set for each lane i whose sign bit is set (a comparison's true lanes).
LUMESA_KERNEL uint64_t SignBits(FourInts lanes) {
#if defined(__SSE2__)
  return static_cast<uint64_t>(_mm_movemask_ps(_mm_castsi128_ps(__m128i(lanes))));
#else
  uint64_t bits = 0;
  for (int i = 0; i < 4; ++i) bits |= static_cast<uint64_t>(lanes[i] < 0) << i;
  return bits;
#endif
}
#if defined(LUMESA_HAVE_WIDE)
// Plain inline, not a kernel: a kernel generic in its lanes calls it before it is
// itself inlined into a wide version, where this one then is.
LUMESA_WIDE inline uint64_t SignBits(EightInts lanes) {
  return static_cast<uint64_t>(_mm256_movemask_ps(_mm256_castsi256_ps(__m256i(lanes))));
}
#endif

// The lesser of each lane, b where they are equal (as the processor's minimum).
LUMESA_KERNEL Four Min(Four a, Four b) { return a < b ? a : b; }

// The least of four lanes, and in lane the first that holds it.
LUMESA_KERNEL float LeastOfFour(Four values, int* lane) {
  Four least = Min(values, __builtin_shuffle(values, FourInts{2, 3, 0, 1}));
  least = Min(least, __builtin_shuffle(least, FourInts{1, 0, 3, 2}));
  *lane = __builtin_ctzll(SignBits(values == least));
  return least[0];
}

// Four floats from memory, aligned or not.
LUMESA_KERNEL Four LoadFour(const float* from) {
  Four values;
  std::memcpy(&values, from, sizeof values);
  return values;
}

// Bit k set for each k in 0..63 whose value is not zero.
LUMESA_KERNEL uint64_t NonZero64(const int16_t* values) {
  uint64_t mask = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (int k = 0; k < 64; k += 16) {
    const __m128i a = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(values + k)), zero);
    const __m128i b = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(values + k + 8)), zero);
    mask |= static_cast<uint64_t>(~_mm_movemask_epi8(_mm_packs_epi16(a, b)) & 0xffff) << k;
  }
#else
  for (int k = 0; k < 64; ++k) mask |= static_cast<uint64_t>(values[k] != 0) << k;
#endif
  return mask;
}

// Eight ints below 256 as the bytes of a word, the first lowest.
LUMESA_KERNEL uint64_t EightBytes(const int* values) {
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

// Bit k set for each k in 0..63 whose magnitude plus a half is at least 1 (rounds to a
// non-zero whole number); magnitude gets |values[k]| for every k.
LUMESA_KERNEL uint64_t RoundsNonZero64(const float* values, float* magnitude) {
  uint64_t mask = 0;
#if defined(__SSE2__)
  const __m128 absolute = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
  const __m128 half = _mm_set1_ps(0.5f), one = _mm_set1_ps(1.0f);
  for (int k = 0; k < 64; k += 4) {
    const __m128 m = _mm_and_ps(_mm_loadu_ps(values + k), absolute);
    _mm_storeu_ps(magnitude + k, m);
    mask |= static_cast<uint64_t>(_mm_movemask_ps(_mm_cmpge_ps(_mm_add_ps(m, half), one))) << k;
  }
#else
  for (int k = 0; k < 64; ++k) {
    magnitude[k] = __builtin_fabsf(values[k]);
    mask |= static_cast<uint64_t>(magnitude[k] + 0.5f >= 1.0f) << k;
  }
#endif
  return mask;
}

}  // namespace lanes

// Defines `ret name params` that runs `wide args` where lanes::Wide() says so, else
// `plain args`; each in a function of its own, compiled for its instructions. params
// and args are parenthesised.
#if defined(LUMESA_HAVE_WIDE)
#define LUMESA_TWO_KERNELS(ret, name, params, args, plain, wide) \
  static ret name##Plain params { return plain args; }          \
  LUMESA_WIDE static ret name##Wide params { return wide args; } \
  ret name params { return lanes::Wide() ? name##Wide args : name##Plain args; }
#else
#define LUMESA_TWO_KERNELS(ret, name, params, args, plain, wide) \
  ret name params { return plain args; }
#endif
// The same kernel both ways.
#define LUMESA_TWO_WAYS(ret, name, params, args, kernel) LUMESA_TWO_KERNELS(ret, name, params, args, kernel, kernel)
