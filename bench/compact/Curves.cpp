// SPDX-License-Identifier: GPL-3.0-or-later
#include "Curves.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "JpegCodec.h"
#include "Scores.h"

// Turns encoders into curves of bytes against score, and two curves into one byte ratio.
// MeasureCurve encodes, decodes and scores a photograph at each quality; MeanByteRatio then reads
// both curves at the same scores and averages the quotients. Both encoders are wrapped in one
// function type, so they are measured alike. Photographs are loaded as BGR888, the layout
// PhotoPixels declares to the compact encoder.
std::vector<TrainingPhoto> TrainingPhotos() {
  const QString corpora(LUMESA_CORPORA_DIR);
  const QString metrics = corpora + "/../metrics";
  std::vector<TrainingPhoto> photos;
  for (const QString& path : {corpora + "/photos/brick.png", corpora + "/photos/gravel.png",
                              corpora + "/photos/ihc.png", corpora + "/photos/kodim01.png",
                              metrics + "/kodim01.png", metrics + "/chelsea.png"}) {
    QImage image(path);
    if (image.isNull()) throw std::runtime_error("missing training photograph " + path.toStdString());
    const QString name = (path.startsWith(metrics) ? "metrics/" : "") + path.section('/', -1).section('.', 0, 0);
    photos.push_back({name.toStdString(), image.convertToFormat(QImage::Format_BGR888)});
  }
  return photos;
}

std::vector<CurvePoint> MeasureCurve(const QImage& photo, const Encoder& encode, const std::vector<int>& qualities,
                                     bool butteraugli, int butteraugliFrom) {
  std::vector<CurvePoint> curve;
  for (int quality : qualities) {
    const std::vector<uint8_t> bytes = encode(photo, quality);
    const QImage decoded = jpegcodec::Decode(bytes.data(), bytes.size()).convertToFormat(QImage::Format_BGR888);
    CurvePoint point;
    point.quality = quality;
    point.bytes = static_cast<double>(bytes.size());
    point.ssimulacra2 = judge::Ssimulacra2(photo, decoded);
    // NaN rather than 0, since 0 is Butteraugli's score for identical pictures and
    // ScoreAndLogBytes drops only NaN.
    point.butteraugli =
        butteraugli && quality >= butteraugliFrom ? judge::Butteraugli(photo, decoded).norm3 : std::nan("");
    curve.push_back(point);
  }
  return curve;
}

namespace {
// log(bytes) at this score, linear between the two nearest points in score order;
// NaN outside the curve's span.
double LogBytesAt(std::vector<std::pair<double, double>> points, double score) {
  // Butteraugli falls as quality rises, so quality order would not be score order.
  std::sort(points.begin(), points.end());
  if (points.empty() || score < points.front().first || score > points.back().first) return NAN;
  for (size_t i = 1; i < points.size(); ++i)
    if (score <= points[i].first) {
      const auto& [s0, b0] = points[i - 1];
      const auto& [s1, b1] = points[i];
      // Points (60, 10.0) and (70, 10.4) give 10.2 at score 65. Equal scores would divide by zero.
      return s1 == s0 ? b1 : b0 + (b1 - b0) * (score - s0) / (s1 - s0);
    }
  // Reached only by a one-point curve asked for exactly its score.
  return points.back().second;
}

std::vector<std::pair<double, double>> ScoreAndLogBytes(const std::vector<CurvePoint>& curve, Metric metric) {
  std::vector<std::pair<double, double>> points;
  for (const CurvePoint& p : curve) {
    const double score = metric == Metric::Ssimulacra2 ? p.ssimulacra2 : p.butteraugli;
    if (!std::isnan(score)) points.emplace_back(score, std::log(p.bytes));
  }
  return points;
}
}  // namespace

double MeanByteRatio(const std::vector<CurvePoint>& ours, const std::vector<CurvePoint>& theirs, Metric metric,
                     double low, double high) {
  const auto a = ScoreAndLogBytes(ours, metric), b = ScoreAndLogBytes(theirs, metric);
  double sum = 0;
  int count = 0;
  constexpr int kSteps = 100;
  for (int i = 0; i <= kSteps; ++i) {
    // From 60 to 85 this steps by 0.25, both ends included.
    const double score = low + (high - low) * i / kSteps;
    const double la = LogBytesAt(a, score), lb = LogBytesAt(b, score);
    if (std::isnan(la) || std::isnan(lb)) continue;
    sum += std::exp(la - lb);
    ++count;
  }
  return count ? sum / count : 0;
}

Encoder StandardEncoder() {
  return [](const QImage& photo, int quality) { return jpegcodec::Encode(photo, quality); };
}

// Borrows the photograph's memory, so the photograph must outlive the result. The stride matters
// because QImage pads rows to 4 bytes: 5 pixels take 16 bytes, not 15.
compact::Pixels PhotoPixels(const QImage& photo) {
  compact::Pixels pixels;
  pixels.data = photo.constBits();
  pixels.stride = photo.bytesPerLine();
  pixels.format = compact::PixelFormat::BGR;
  pixels.width = photo.width();
  pixels.height = photo.height();
  return pixels;
}

// The quality of each call replaces the one in options. A tuning is held by pointer, so it must
// outlive the encoder.
Encoder CompactEncoder(const compact::Options& options) {
  return [options](const QImage& photo, int quality) {
    compact::Options o = options;
    o.quality = quality;
    return *compact::Encode(PhotoPixels(photo), o);
  };
}

// Step 4 gives 20 to 96, then 98 is added. The step must be positive or the loop would not end.
std::vector<int> Qualities(int step) {
  std::vector<int> qualities;
  for (int q = 20; q <= 98; q += step) qualities.push_back(q);
  if (qualities.back() != 98) qualities.push_back(98);
  return qualities;
}
