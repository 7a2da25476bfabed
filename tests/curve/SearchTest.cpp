// SPDX-License-Identifier: GPL-3.0-or-later
// The quality search: exact answers for any sizes (also where they fall as the
// quality rises), "none" when nothing meets the bound, and the score search's guard.
#include <gtest/gtest.h>

#include <atomic>
#include <map>

#include "CurveFixtures.h"
#include "Search.h"

namespace {
using jpegcodec::Options;
using jpegcodec::Subsampling;

// Sizes from a table. The floor, when asked for, is the least size from a quality
// up: the tightest a real floor can be. Estimates are the sizes times a factor, so
// that they may point too high or too low.
class TableSizes : public judge::SizeSource {
 public:
  TableSizes(std::vector<int64_t> sizes, bool floor, double guess = 1.0)
      : sizes_(std::move(sizes)), floor_(floor), guess_(guess) {}
  int64_t Size(int quality) override {
    ++calls;
    return sizes_.at(quality);
  }
  int64_t SizeFloor(int quality) override {
    if (!floor_) return 0;
    return *std::min_element(sizes_.begin() + quality, sizes_.end());
  }
  int64_t Estimate(int quality) override { return static_cast<int64_t>(double(sizes_.at(quality)) * guess_); }
  std::atomic<int> calls{0};

 private:
  std::vector<int64_t> sizes_;
  bool floor_;
  double guess_;
};

// The answer by brute force: the highest quality within the budget, 0 for none.
int Highest(const std::vector<int64_t>& sizes, int64_t budget) {
  for (int q = 100; q >= 1; --q)
    if (sizes[q] <= budget) return q;
  return 0;
}

judge::Control Threads(int threads) {
  judge::Control control;
  control.threads = threads;
  return control;
}
}  // namespace

TEST(SearchBytes, FindsTheHighestFittingQualityInATableWithDips) {
  std::vector<int64_t> sizes(101, 0);
  for (int q = 1; q <= 100; ++q) sizes[q] = 1000 + 40 * q;
  sizes[2] = sizes[1];       // tables clamped alike at the bottom
  sizes[28] = sizes[27] - 2;  // a dip a bisection steps over
  sizes[95] = sizes[93] - 1;  // one far above where a bisection stops
  const int64_t budgets[] = {sizes[1] - 1, sizes[1], sizes[27] - 1, sizes[95], sizes[93] + 1,
                             sizes[100] - 1, sizes[100], 1 << 30};
  for (double guess : {1.0, 0.7, 1.4}) {
    for (bool floor : {false, true}) {
      for (int threads : {1, 2}) {
        for (int64_t budget : budgets) {
          TableSizes table(sizes, floor, guess);
          const judge::SearchResult result = judge::HighestQualityWithin(table, budget, Threads(threads));
          const int expected = Highest(sizes, budget);
          ASSERT_EQ(result.quality, expected)
              << "budget " << budget << " floor " << floor << " threads " << threads << " guess " << guess;
          EXPECT_EQ(result.Found(), expected != 0);
          if (expected != 0) {
            EXPECT_EQ(result.bytes, sizes[expected]);
          }
          // A floor spares the sizes of qualities it rules out.
          if (floor) {
            EXPECT_LT(table.calls, 25) << "budget " << budget << " guess " << guess;
          }
        }
      }
    }
  }
}

TEST(SearchBytes, MatchesTheEncoderOnAPictureWhoseSizesFallInPlaces) {
  // This piece of the photograph gives sizes that drop by a byte or two as the
  // quality rises, at mid qualities for the baseline and progressive encodes.
  const QImage picture = PhotoPiece(35, 39, 0, 0);
  // The compact encoder promises no floor and quantises each quality from its own
  // analysis: the answer must still be exact. A chroma offset moves both tables together.
  for (const Options& options :
       {MakeOptions(Subsampling::S420), MakeOptions(Subsampling::S420, true), MakeOptions(Subsampling::S444, false, true),
        With(MakeOptions(Subsampling::S420), jpegcodec::Encoder::Standard, -25),
        With(MakeOptions(Subsampling::S420), jpegcodec::Encoder::Compact),
        With(MakeOptions(Subsampling::S444, true), jpegcodec::Encoder::Compact, 10)}) {
    std::vector<int64_t> sizes(101, 0);
    for (int q = 1; q <= 100; ++q) {
      Options at = options;
      at.quality = q;
      sizes[q] = int64_t(jpegcodec::Encode(picture, at).size());
    }
    // Nothing fits, the bottom, the middle, the top, and around every fall in size.
    std::vector<int64_t> budgets = {sizes[1] - 1, sizes[1], sizes[50], sizes[100], 1 << 30};
    for (int q = 2; q <= 100; ++q) {
      if (sizes[q] >= sizes[q - 1]) continue;
      budgets.push_back(sizes[q]);
      budgets.push_back(sizes[q - 1] - 1);
    }
    if (!options.optimize && options.encoder == jpegcodec::Encoder::Standard) {
      EXPECT_GT(budgets.size(), 5u) << "the fixture no longer shows falling sizes: " << Describe(options);
    }
    for (int64_t budget : budgets) {
      const judge::SearchResult result = judge::HighestQualityWithin(picture, options, budget, Threads(2));
      const int expected = Highest(sizes, budget);
      ASSERT_EQ(result.quality, expected) << Describe(options) << " budget " << budget;
      if (expected != 0) {
        EXPECT_EQ(result.bytes, sizes[expected]);
      }
    }
  }
}

TEST(SearchScore, FindsTheLowestQualityReachingTheTargetWithItsGuard) {
  // Scores equal to the quality, with a dip below 60 and a fall at the top.
  std::map<int, double> changed = {{58, 61.0}, {100, 90.0}};
  auto score = [&](int quality, const judge::Control&) {
    const auto it = changed.find(quality);
    return it == changed.end() ? double(quality) : it->second;
  };
  struct Case {
    double target;
    int expected;
  };
  const Case cases[] = {
      {42.5, 43},   // plain bisection
      {60.0, 58},   // within the guard below the bisection's answer: taken
      {95.0, 95},   // 100 falls short, 95..99 reach it
      {99.5, 0},    // nothing reaches it
      {-5.0, 1},    // everything does
  };
  for (int threads : {1, 2}) {
    for (const Case& c : cases) {
      const judge::SearchResult result = judge::LowestQualityScoring(score, c.target, Threads(threads));
      ASSERT_EQ(result.quality, c.expected) << "target " << c.target << " threads " << threads;
      if (c.expected != 0) {
        EXPECT_EQ(result.score, score(c.expected, {}));
      }
    }
  }
}

TEST(SearchScore, ScoresTheEncodersOwnBytes) {
  const QImage picture = PhotoPiece(48, 40);
  const judge::Metric psnr = [](const QImage& a, const QImage& b, const judge::Control& c) { return judge::Psnr(a, b, c); };
  const judge::SearchResult result = judge::LowestQualityScoring(picture, Options{}, psnr, 35.0, Threads(2));
  ASSERT_TRUE(result.Found());
  auto psnrAt = [&](int q) {
    const auto jpeg = jpegcodec::Encode(picture, q);
    return judge::Psnr(picture, jpegcodec::Decode(jpeg.data(), jpeg.size()));
  };
  EXPECT_EQ(result.score, psnrAt(result.quality));
  EXPECT_GE(result.score, 35.0);
  for (int q = std::max(1, result.quality - judge::kScoreGuard); q < result.quality; ++q) EXPECT_LT(psnrAt(q), 35.0) << q;
}

TEST(Search, StopsWhenCancelled) {
  std::atomic<bool> cancel{true};
  judge::Control control;
  control.cancel = &cancel;
  TableSizes table(std::vector<int64_t>(101, 5), false);
  EXPECT_THROW(judge::HighestQualityWithin(table, 10, control), judge::Cancelled);
  EXPECT_THROW(judge::LowestQualityScoring([](int q, const judge::Control&) { return double(q); }, 50, control),
               judge::Cancelled);
}
