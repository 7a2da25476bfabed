// SPDX-License-Identifier: GPL-3.0-or-later
// The size curve: the JPEG's exact size (and optionally its score) at every quality
// from 1 to 100 for one picture and one set of encoder options.
#pragma once

#include <QImage>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "JpegCodec.h"
#include "Scores.h"

namespace judge {

// A score of a distorted picture against its original, higher meaning closer
// (SSIMULACRA 2 in the window; anything with that signature in tests).
using Metric = std::function<double(const QImage& original, const QImage& distorted, const Control& control)>;

struct CurvePoint {
  int quality = 0;
  int64_t bytes = -1;                                       // -1: not known yet
  double score = std::numeric_limits<double>::quiet_NaN();  // NaN: not scored yet
  bool HasBytes() const { return bytes >= 0; }
  bool HasScore() const { return !std::isnan(score); }
};

struct CurveSettings {
  Metric metric;  // empty: sizes only
  // The quality whose neighbours are scored first; may move while the curve runs.
  const std::atomic<int>* focus = nullptr;
};

// What the curve reports while it fills in, called from its worker threads.
struct CurveListener {
  std::function<void(const CurvePoint&)> point;          // a size or a score became known
  std::function<void(const std::string&)> scoreFailed;  // the metric threw; no further scores
};

// Sizes come in this order: a coarse pass over the range, then every other quality.
std::vector<int> CurveSizeOrder();

// The next quality to score among those not yet taken (taken[q] for q in 1..100):
// the focus and its neighbours first, then every tenth quality, every fifth, and the
// rest, each group nearest the focus first. 0 when every quality is taken.
int NextScoreQuality(const std::vector<bool>& taken, int focus);

// The whole curve (index 0 unused, then qualities 1..100), sizes first, then scores
// when a metric is given. Runs on control.threads threads (0: every core); throws
// Cancelled when the flag is set, and what the encoder throws. A metric that throws
// stops the scores alone (reported through the listener).
std::vector<CurvePoint> ComputeCurve(const QImage& picture, const jpegcodec::Options& options,
                                     const CurveSettings& settings, const Control& control,
                                     const CurveListener& listener = {});

}  // namespace judge
