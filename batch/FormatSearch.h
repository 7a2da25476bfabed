// SPDX-License-Identifier: GPL-3.0-or-later
// The quality searches for the formats whose sizes and scores are not monotonic in
// quality (WebP, AVIF, JPEG XL): bisection, then the qualities just above the answer.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace batch {

// How many qualities above the bisection's answer are tried as well.
constexpr int kLookAbove = 4;

struct FormatPick {
  int quality = 0;  // 0: none meets the bound
  std::vector<uint8_t> bytes;
  bool Found() const { return quality != 0; }
};

// The file at a quality (1..100).
using EncodeAt = std::function<std::vector<uint8_t>(int quality)>;

// The highest quality whose file is at most maxBytes.
FormatPick HighestWithin(const EncodeAt& encode, int64_t maxBytes);
// The smallest file whose score is at least minScore.
FormatPick SmallestScoring(const EncodeAt& encode, const std::function<double(const std::vector<uint8_t>&)>& score,
                           double minScore);

}  // namespace batch
