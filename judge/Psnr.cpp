// SPDX-License-Identifier: GPL-3.0-or-later
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "Pixels.h"
#include "Scores.h"

namespace judge {

// Sums the squared differences of all colour samples in integers, then converts their mean to
// decibels against a peak of 255. Rows come through BgrRows, and every 256 rows the cancel flag is
// checked and progress reported.
double Psnr(const QImage& original, const QImage& distorted, const Control& control) {
  CheckSameSize(original, distorted);
  const BgrRows a(original), b(distorted);
  const int width = a.Width(), height = a.Height();
  std::vector<uint8_t> scratchA(static_cast<size_t>(width) * 3), scratchB(scratchA.size());
  uint64_t sum = 0;  // exact
  for (int y = 0; y < height; ++y) {
    if (y % 256 == 0) {
      control.ThrowIfCancelled();
      control.Report(static_cast<double>(y) / height);
    }
    const uint8_t* p = a.Row(y, scratchA.data());
    const uint8_t* q = b.Row(y, scratchB.data());
    for (int i = 0; i < width * 3; ++i) {
      const int d = int(p[i]) - int(q[i]);
      sum += static_cast<uint64_t>(d * d);
    }
  }
  control.Report(1.0);
  const double samples = 3.0 * width * height;
  // Handled first, as either case would divide by zero below.
  if (samples == 0 || sum == 0) return std::numeric_limits<double>::infinity();
  // If every sample is off by 1, the mean is 1 and the result about 48.13 dB.
  return 10.0 * std::log10(255.0 * 255.0 / (static_cast<double>(sum) / samples));
}

}  // namespace judge
