// SPDX-License-Identifier: GPL-3.0-or-later
// The scores' behaviour beyond the reference table: perfect scores, sizes the metrics'
// scales do not fit, palettes, threads, cancelling and progress.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "Scores.h"
#include "TestFiles.h"

namespace {

// The picture with every sample moved by 24 up or down in a checkerboard.
QImage Distort(const QImage& image) {
  QImage out = image.convertToFormat(QImage::Format_BGR888);
  for (int y = 0; y < out.height(); ++y) {
    uchar* row = out.scanLine(y);
    for (int x = 0; x < out.width(); ++x)
      for (int c = 0; c < 3; ++c)
        row[3 * x + c] = uchar(std::clamp(row[3 * x + c] + ((x + y) % 2 ? 24 : -24), 0, 255));
  }
  return out;
}

TEST(Scores, IdenticalPicturesScorePerfectly) {
  const QImage picture = MakeTestImage(97, 61);
  EXPECT_EQ(judge::Ssimulacra2(picture, picture), 100.0);
  const judge::ButteraugliResult b = judge::Butteraugli(picture, picture);
  EXPECT_EQ(b.max, 0.0);
  EXPECT_EQ(b.norm3, 0.0);
  EXPECT_EQ(judge::Psnr(picture, picture), std::numeric_limits<double>::infinity());
}

// Below 8 pixels a side SSIMULACRA 2's windows do not fit: no score rather than a
// meaningless one. The others still score such pictures below perfect when they differ.
TEST(Scores, TinyAndOddSizesScoreFinitelyOrNotAtAll) {
  const QSize sizes[] = {{1, 1}, {2, 1}, {7, 5}, {7, 8}, {8, 8}, {33, 17}, {300, 7}, {9, 260}};
  for (const QSize& size : sizes) {
    SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
    const QImage original = MakeTestImage(size.width(), size.height());
    const QImage distorted = Distort(original);
    const double s = judge::Ssimulacra2(original, distorted);
    EXPECT_EQ(judge::HasSsimulacra2(size), size.width() >= 8 && size.height() >= 8);
    if (judge::HasSsimulacra2(size)) {
      EXPECT_TRUE(std::isfinite(s));
      EXPECT_LT(s, 100.0);
    } else {
      EXPECT_TRUE(std::isnan(s));
      EXPECT_TRUE(std::isnan(judge::Ssimulacra2(original, original)));
    }
    const judge::ButteraugliResult b = judge::Butteraugli(original, distorted);
    EXPECT_TRUE(std::isfinite(b.max));
    EXPECT_GT(b.max, 0.0);
    EXPECT_EQ(b.map.size(), size_t(size.width()) * size.height());
    EXPECT_TRUE(std::isfinite(judge::Psnr(original, distorted)));
  }
}

TEST(Scores, DifferentSizesAreRefused) {
  const QImage a = MakeTestImage(8, 8), b = MakeTestImage(8, 9);
  EXPECT_THROW(judge::Ssimulacra2(a, b), std::invalid_argument);
  EXPECT_THROW(judge::Butteraugli(a, b), std::invalid_argument);
  EXPECT_THROW(judge::Psnr(a, b), std::invalid_argument);
}

TEST(Scores, PalettePicturesScoreAsTheirColours) {
  const QImage indexed = MakeTestImage(64, 48).convertToFormat(QImage::Format_Indexed8, Qt::DiffuseDither);
  ASSERT_EQ(indexed.format(), QImage::Format_Indexed8);
  const QImage colours = indexed.convertToFormat(QImage::Format_BGR888);
  const QImage other = Distort(colours);
  EXPECT_EQ(judge::Ssimulacra2(indexed, other), judge::Ssimulacra2(colours, other));
  EXPECT_EQ(judge::Ssimulacra2(other, indexed), judge::Ssimulacra2(other, colours));
  EXPECT_EQ(judge::Butteraugli(indexed, other).max, judge::Butteraugli(colours, other).max);
  EXPECT_EQ(judge::Psnr(indexed, other), judge::Psnr(colours, other));
}

// Bands are summed in order whatever thread scored them.
TEST(Scores, ThreadCountLeavesTheScoreAlone) {
  const QImage original = MakeTestImage(200, 300);
  const QImage distorted = Distort(original);
  judge::Control one, three;
  one.threads = 1;
  three.threads = 3;
  EXPECT_EQ(judge::Ssimulacra2(original, distorted, one), judge::Ssimulacra2(original, distorted, three));
}

TEST(Scores, ProgressClimbsToOne) {
  const QImage original = MakeTestImage(150, 400);
  std::vector<double> reports;
  judge::Control control;
  control.progress = [&](double f) { reports.push_back(f); };
  judge::Ssimulacra2(original, Distort(original), control);
  ASSERT_GT(reports.size(), 2u);
  EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
  EXPECT_GT(reports.front(), 0.0);
  EXPECT_DOUBLE_EQ(reports.back(), 1.0);
}

TEST(Scores, CancelledBeforeStartingThrows) {
  const QImage picture = MakeTestImage(40, 30);
  std::atomic<bool> cancel{true};
  judge::Control control;
  control.cancel = &cancel;
  EXPECT_THROW(judge::Ssimulacra2(picture, picture, control), judge::Cancelled);
  EXPECT_THROW(judge::Butteraugli(picture, picture, control), judge::Cancelled);
  EXPECT_THROW(judge::Psnr(picture, picture, control), judge::Cancelled);
}

// Cancelled from the progress callback, as a newer request would; the sanitized pass
// checks that nothing leaks on the way out.
TEST(Scores, CancelledWhileRunningThrows) {
  const QImage original = MakeTestImage(300, 700);
  const QImage distorted = Distort(original);
  std::atomic<bool> cancel{false};
  judge::Control control;
  control.cancel = &cancel;
  control.threads = 2;
  control.progress = [&](double) { cancel = true; };
  EXPECT_THROW(judge::Ssimulacra2(original, distorted, control), judge::Cancelled);
  cancel = false;
  EXPECT_THROW(judge::Butteraugli(original, distorted, control), judge::Cancelled);
  cancel = false;
  EXPECT_THROW(judge::Psnr(original, distorted, control), judge::Cancelled);
}

}  // namespace
