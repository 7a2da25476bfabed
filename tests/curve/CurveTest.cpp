// SPDX-License-Identifier: GPL-3.0-or-later
// The size curve: the encoder's exact sizes at every quality, scores where a metric
// is given, the order it fills in, and how it stops.
#include <gtest/gtest.h>

#include <mutex>

#include "Curve.h"
#include "CurveFixtures.h"

namespace {
using jpegcodec::Options;
using jpegcodec::Subsampling;

judge::Metric Psnr() {
  return [](const QImage& a, const QImage& b, const judge::Control& c) { return judge::Psnr(a, b, c); };
}
}  // namespace

TEST(Curve, SizesAndScoresAreThoseOfTheEncodersBytes) {
  const QImage picture = PhotoPiece(41, 27);
  for (const Options& options : {MakeOptions(Subsampling::S420), MakeOptions(Subsampling::S444, true),
                                 With(MakeOptions(Subsampling::S420), jpegcodec::Encoder::Standard, 20),
                                 With(MakeOptions(Subsampling::S420), jpegcodec::Encoder::Compact, -15)}) {
    judge::Control control;
    control.threads = 2;
    std::mutex lock;
    // Indexed by quality, so slot 0 stays unused.
    std::vector<int> events(101, 0);  // one for the size, one for the score
    judge::CurveListener listener;
    listener.point = [&](const judge::CurvePoint& p) {
      // With two threads, points may be reported at the same time, and a plain int count could
      // lose one.
      const std::lock_guard<std::mutex> hold(lock);
      ++events[p.quality];
    };
    const auto curve = judge::ComputeCurve(picture, options, {Psnr(), nullptr}, control, listener);
    for (int q = 1; q <= 100; ++q) {
      Options at = options;
      at.quality = q;
      const auto jpeg = jpegcodec::Encode(picture, at);
      // The curve is indexed by quality too, and its sizes must match a separate encode to the
      // byte, not roughly.
      ASSERT_EQ(curve[q].bytes, int64_t(jpeg.size())) << Describe(options) << " q" << q;
      EXPECT_EQ(curve[q].score, judge::Psnr(picture, jpegcodec::Decode(jpeg.data(), jpeg.size()))) << q;
      EXPECT_EQ(events[q], 2) << q;
    }
  }
}

TEST(Curve, FillsInCoarseFirstAndScoresAroundTheFocusFirst) {
  const std::vector<int> order = judge::CurveSizeOrder();
  ASSERT_EQ(order.size(), 100u);
  EXPECT_EQ(std::vector<int>(order.begin(), order.begin() + 4), (std::vector<int>{1, 5, 10, 15}));
  // A hundred distinct values in a hundred entries means no quality is repeated.
  EXPECT_EQ(std::set<int>(order.begin(), order.end()).size(), 100u);

  std::vector<bool> taken(101, false);
  std::vector<int> first;
  for (int i = 0; i < 9; ++i) {
    const int q = judge::NextScoreQuality(taken, 37);
    taken[q] = true;
    first.push_back(q);
  }
  // From 37 the nearest come first, the higher one before the lower: 38, 36, 39, 35. Then come the
  // tens by their distance from 37: 40 is 3 away, 30 is 7, 50 is 13 and 20 is 17.
  EXPECT_EQ(first, (std::vector<int>{37, 38, 36, 39, 35, 40, 30, 50, 20}));
  std::fill(taken.begin() + 1, taken.end(), true);
  // 0 is no quality; it says that none is left to score.
  EXPECT_EQ(judge::NextScoreQuality(taken, 37), 0);
}

TEST(Curve, AFailingMetricStopsTheScoresAlone) {
  int failures = 0;
  std::string message;
  judge::CurveListener listener;
  listener.scoreFailed = [&](const std::string& m) {
    ++failures;
    message = m;
  };
  const judge::Metric broken = [](const QImage&, const QImage&, const judge::Control&) -> double {
    throw std::runtime_error("no metric here");
  };
  judge::Control control;
  // One thread, so the plain counter and string above need no lock.
  control.threads = 1;
  const auto curve = judge::ComputeCurve(PhotoPiece(20, 20), Options{}, {broken, nullptr}, control, listener);
  // The metric would throw at every quality, yet the failure is told once and ends the scoring.
  EXPECT_EQ(failures, 1);
  EXPECT_EQ(message, "no metric here");
  for (int q = 1; q <= 100; ++q) {
    EXPECT_TRUE(curve[q].HasBytes());
    EXPECT_FALSE(curve[q].HasScore());
  }
}

TEST(Curve, StopsWhenCancelled) {
  std::atomic<bool> cancel{false};
  judge::Control control;
  control.cancel = &cancel;
  control.threads = 2;
  std::atomic<int> points{0};
  judge::CurveListener listener;
  listener.point = [&](const judge::CurvePoint&) {
    // The atomic increment gives the value 5 to one caller alone, whichever thread reports that
    // point.
    if (++points == 5) cancel = true;
  };
  EXPECT_THROW(judge::ComputeCurve(PhotoPiece(64, 48), Options{}, {}, control, listener), judge::Cancelled);
  // Not exactly 5: a thread already at work on a quality may still report it after the flag is
  // set. Far fewer than the 100 sizes shows that the curve stopped early.
  EXPECT_LT(points, 10);
}
