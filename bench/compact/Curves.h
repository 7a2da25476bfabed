// SPDX-License-Identifier: GPL-3.0-or-later
// Bytes against score for the compact and the standard encoder on the training
// photographs, and the byte ratio at equal score that the benchmark reports and the
// tuning tool minimises.
#pragma once

#include <QImage>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Compact.h"

struct TrainingPhoto {
  std::string name;
  QImage image;  // Format_BGR888
};
// The photographs of the corpora and the metric originals; throws when one is missing.
std::vector<TrainingPhoto> TrainingPhotos();

struct CurvePoint {
  int quality = 0;
  double bytes = 0, ssimulacra2 = 0, butteraugli = 0;
};
using Encoder = std::function<std::vector<uint8_t>(const QImage&, int quality)>;
// Encodes at each quality, decodes as the program does and scores against the
// original (Butteraugli only when asked and from this quality up, it is the slow one;
// NaN where not measured).
std::vector<CurvePoint> MeasureCurve(const QImage& photo, const Encoder& encode, const std::vector<int>& qualities,
                                     bool butteraugli, int butteraugliFrom = 0);

enum class Metric { Ssimulacra2, Butteraugli };
// The mean of ours / theirs bytes at equal score over [low, high], log(bytes)
// interpolated linearly in the score; the range is cut to what both curves reach.
// 0 when they share none of it.
double MeanByteRatio(const std::vector<CurvePoint>& ours, const std::vector<CurvePoint>& theirs, Metric metric,
                     double low, double high);

Encoder StandardEncoder();
Encoder CompactEncoder(const compact::Options& options);
// The compact encoder's view of a photograph in QImage::Format_BGR888.
compact::Pixels PhotoPixels(const QImage& photo);
// 20, 20 + step, ... up to 98.
std::vector<int> Qualities(int step);
