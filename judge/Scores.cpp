// SPDX-License-Identifier: GPL-3.0-or-later
#include "Scores.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace judge {

namespace {
// Computes PSNR on BGR888 data, converting other formats first. Each score rejects pictures of
// different sizes before anything else. Ssimulacra2 and Butteraugli then throw std::runtime_error,
// and EstimateJpegQuality returns 0 for any data.
void CheckSizes(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) throw std::invalid_argument("the pictures differ in size");
}

// The result may refer to scratch, so the caller must keep scratch alive as long as it reads the
// rows.
const QImage& Rgb(const QImage& image, QImage& scratch) {
  if (image.format() == QImage::Format_BGR888) return image;
  scratch = image.convertToFormat(QImage::Format_BGR888);
  return scratch;
}
}  // namespace

double Ssimulacra2(const QImage& original, const QImage& distorted, const Control&) {
  CheckSizes(original, distorted);
  throw std::runtime_error("SSIMULACRA 2 is not available yet");
}

double Psnr(const QImage& original, const QImage& distorted, const Control& control) {
  CheckSizes(original, distorted);
  QImage sa, sb;
  const QImage& a = Rgb(original, sa);
  const QImage& b = Rgb(distorted, sb);
  double sum = 0;
  for (int y = 0; y < a.height(); ++y) {
    if (y % 256 == 0) control.ThrowIfCancelled();
    const uchar* p = a.constScanLine(y);
    const uchar* q = b.constScanLine(y);
    for (int i = 0; i < a.width() * 3; ++i) {
      const double d = double(p[i]) - double(q[i]);
      sum += d * d;
    }
  }
  // Starting with 3.0 makes the whole product floating point, so large pictures cannot overflow an
  // int.
  const double samples = 3.0 * a.width() * a.height();
  // Identical or empty pictures end here, before a division by zero.
  if (samples == 0 || sum == 0) return std::numeric_limits<double>::infinity();
  return 10.0 * std::log10(255.0 * 255.0 / (sum / samples));
}

ButteraugliResult Butteraugli(const QImage& original, const QImage& distorted, const Control&) {
  CheckSizes(original, distorted);
  throw std::runtime_error("Butteraugli is not available yet");
}

int EstimateJpegQuality(const uint8_t*, size_t) { return 0; }

}  // namespace judge
