// SPDX-License-Identifier: GPL-3.0-or-later
// The quality search: the highest quality whose JPEG fits a byte budget, or the
// lowest whose score reaches a target.
#pragma once

#include <QImage>
#include <cstdint>
#include <functional>
#include <limits>

#include "Curve.h"
#include "JpegCodec.h"
#include "Scores.h"

namespace judge {

struct SearchResult {
  int quality = 0;                                          // 0: no quality meets the bound
  int64_t bytes = -1;                                       // the answer's exact size (byte search)
  double score = std::numeric_limits<double>::quiet_NaN();  // the answer's score (score search)
  int evaluations = 0;                                      // qualities sized or scored
  bool Found() const { return quality != 0; }
};

// Sizes by quality for the byte search. Called from several threads at once.
class SizeSource {
 public:
  virtual ~SizeSource() = default;
  virtual int64_t Size(int quality) = 0;
  // The size when it is at most limit; beyond it, any size above limit and no more
  // than the exact one, where that is cheaper.
  virtual int64_t SizeWithin(int quality, int64_t /*limit*/) { return Size(quality); }
  // A size that neither this quality nor any higher one falls below; 0 when unknown.
  virtual int64_t SizeFloor(int /*quality*/) { return 0; }
  // A quick guess of the size, only for deciding where to look first.
  virtual int64_t Estimate(int quality) { return Size(quality); }
  // The threads one SizeWithin keeps busy: the search sizes that many times fewer
  // qualities at once.
  virtual int ThreadsPerSize() { return 1; }
};

// The highest quality whose size is at most maxBytes. A bisection on estimates
// finds where to look and one on exact sizes the answer; sizes mostly grow with
// quality but not always, so then every quality above the answer is sized, or ruled
// out together with all above it by a floor. Exact for any sizes.
SearchResult HighestQualityWithin(SizeSource& sizes, int64_t maxBytes, const Control& control);
// The same for a picture and options, as the encoder writes them.
SearchResult HighestQualityWithin(const QImage& picture, const jpegcodec::Options& options, int64_t maxBytes,
                                  const Control& control);

// Scores by quality for the score search. Called from several threads at once.
using QualityScore = std::function<double(int quality, const Control& control)>;

// The qualities checked below an answer before it is trusted.
constexpr int kScoreGuard = 3;

// The lowest quality whose score is at least minScore. Scores cost seconds each on
// large pictures, so a bisection assumes they rise with quality; then the
// kScoreGuard qualities below its answer are scored too, and any that reaches the
// target becomes the answer, with the check repeated below it. A dip deeper than
// that below the answer goes unseen.
SearchResult LowestQualityScoring(const QualityScore& score, double minScore, const Control& control);
// The same for a picture and options: each quality encoded, decoded and measured.
SearchResult LowestQualityScoring(const QImage& picture, const jpegcodec::Options& options, const Metric& metric,
                                  double minScore, const Control& control);

}  // namespace judge
