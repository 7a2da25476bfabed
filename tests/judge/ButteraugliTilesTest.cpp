// SPDX-License-Identifier: GPL-3.0-or-later
// Butteraugli in tiles: the same map as in one piece, whatever the size, the number of
// threads and the order; stopped between tiles; the tiles under the view first.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "JpegCodec.h"
#include "Scores.h"
#include "TestFiles.h"

namespace {

// Small tiles, so that small pictures have many; the margins are the real ones.
constexpr int kSide = 64;

QImage Jpeg(const QImage& picture, int quality) {
  const auto bytes = jpegcodec::Encode(picture, quality);
  return jpegcodec::Decode(bytes.data(), bytes.size());
}

judge::ButteraugliResult Tiled(const QImage& a, const QImage& b, int threads = 0,
                               std::shared_ptr<judge::TileOrder> order = nullptr,
                               std::function<void(const QRect&, const std::vector<float>&)> done = {}) {
  judge::Control control;
  control.threads = threads;
  judge::ButteraugliTiling tiling;
  tiling.side = kSide;
  tiling.order = std::move(order);
  tiling.tileDone = std::move(done);
  return judge::Butteraugli(a, b, control, tiling);
}

judge::ButteraugliResult Whole(const QImage& a, const QImage& b) {
  judge::ButteraugliTiling tiling;
  tiling.side = std::max(a.width(), a.height());
  return judge::Butteraugli(a, b, {}, tiling);
}

int ThreadsOfProcess() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
  return -1;
}

TEST(ButteraugliTiles, AssembleTheWholePicturesMap) {
  const QSize sizes[] = {
      {40, 30},    // smaller than a tile
      {64, 64},    // exactly one
      {65, 64},    // one column more
      {257, 131},  // odd, across several borders each way
      {1, 300},    // one column, extended by its edge
      {300, 1},    // one row
      {200, 7},    // below the library's smallest side
  };
  for (const QSize& size : sizes) {
    SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
    const QImage original = MakeTestImage(size.width(), size.height());
    const QImage distorted = Jpeg(original, 30);
    const judge::ButteraugliResult whole = Whole(original, distorted), tiled = Tiled(original, distorted);
    ASSERT_EQ(tiled.map.size(), size_t(size.width()) * size.height());
    ASSERT_EQ(whole.map.size(), tiled.map.size());
    double worst = 0;
    for (size_t i = 0; i < whole.map.size(); ++i)
      worst = std::max(worst, double(std::abs(whole.map[i] - tiled.map[i])));
    EXPECT_LE(worst, 1e-3);
    EXPECT_GT(tiled.max, 0.0);
    EXPECT_NEAR(tiled.max, whole.max, whole.max * 1e-3);
    EXPECT_NEAR(tiled.norm3, whole.norm3, whole.norm3 * 1e-3);
  }
}

TEST(ButteraugliTiles, ThreadCountLeavesTheMapAlone) {
  const QImage original = MakeTestImage(230, 150);
  const QImage distorted = Jpeg(original, 50);
  const judge::ButteraugliResult one = Tiled(original, distorted, 1), three = Tiled(original, distorted, 3);
  EXPECT_EQ(one.map, three.map);
  EXPECT_EQ(one.max, three.max);
  EXPECT_EQ(one.norm3, three.norm3);
}

// Cancelled as a new quality would, after the first tile: the rest is never started,
// and no worker is left behind.
TEST(ButteraugliTiles, CancelStopsBetweenTilesAndLeavesNoWorker) {
  const QImage original = MakeTestImage(320, 320);  // 25 tiles
  const QImage distorted = Jpeg(original, 50);
  const int threadsBefore = ThreadsOfProcess();
  std::atomic<bool> cancel{false};
  std::atomic<int> done{0};
  judge::Control control;
  control.cancel = &cancel;
  control.threads = 3;
  judge::ButteraugliTiling tiling;
  tiling.side = kSide;
  tiling.tileDone = [&](const QRect&, const std::vector<float>&) {
    ++done;
    cancel = true;
  };
  EXPECT_THROW(judge::Butteraugli(original, distorted, control, tiling), judge::Cancelled);
  EXPECT_GE(done, 1);
  EXPECT_LE(done, 3);  // at most the tiles already in flight
  EXPECT_EQ(ThreadsOfProcess(), threadsBefore);
}

// The view's tiles first, row by row; a scroll while it runs puts the newly visible
// tiles ahead of the rest of the old view.
TEST(ButteraugliTiles, VisibleTilesComeFirstAndFollowTheView) {
  const QImage original = MakeTestImage(256, 256);  // 4 × 4 tiles
  const QImage distorted = Jpeg(original, 50);
  auto order = std::make_shared<judge::TileOrder>();
  order->Prefer({QRect(100, 100, 60, 60)});  // tiles (1..2, 1..2)
  std::vector<QPoint> done;
  const auto result =
      Tiled(original, distorted, 1, order, [&](const QRect& rect, const std::vector<float>& map) {
        EXPECT_EQ(map.size(), size_t(rect.width()) * rect.height());
        done.push_back(rect.topLeft() / kSide);
        if (done.size() == 2) order->Prefer({QRect(0, 200, 10, 10), QRect(250, 0, 5, 5)});
      });
  const std::vector<QPoint> expected = {{1, 1}, {2, 1}, {0, 3}, {3, 0}, {0, 0}, {1, 0}, {2, 0}, {0, 1}};
  ASSERT_EQ(done.size(), 16u);
  EXPECT_EQ(std::vector<QPoint>(done.begin(), done.begin() + expected.size()), expected);
  std::sort(done.begin(), done.end(),
            [](QPoint a, QPoint b) { return std::make_pair(a.y(), a.x()) < std::make_pair(b.y(), b.x()); });
  EXPECT_EQ(std::unique(done.begin(), done.end()), done.end());  // each tile once
  EXPECT_GT(result.max, 0.0);
}

}  // namespace
