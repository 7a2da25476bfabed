// SPDX-License-Identifier: GPL-3.0-or-later
#include "ButteraugliTiles.h"

#include <algorithm>
#include <numeric>

namespace judge {

// Cuts a map into tiles and hands out their indices, those meeting the preferred rectangles first.
// Prefer replaces the rectangles and raises the generation under one lock; the queue sorts again
// only when that number differs from the one it last sorted by. Next takes the queue's lock before
// the order's, and the order never calls back.
void TileOrder::Prefer(std::vector<QRect> first) {
  std::lock_guard<std::mutex> lock(mutex_);
  first_ = std::move(first);
  ++generation_;
}

std::vector<QRect> TileOrder::Preferred(uint64_t* generation) const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Read under the same lock as the rectangles, so a newer number is never paired with an older
  // list.
  if (generation) *generation = generation_;
  return first_;
}

uint64_t TileOrder::Generation() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return generation_;
}

std::vector<ButteraugliTileArea> ButteraugliTileGrid(QSize map, QSize extent, int side, int margin) {
  std::vector<ButteraugliTileArea> tiles;
  for (int y = 0; y < map.height(); y += side)
    for (int x = 0; x < map.width(); x += side) {
      const QRect inner(x, y, std::min(side, map.width() - x), std::min(side, map.height() - y));
      // With a map and extent 1000 wide, side 512 and margin 64, the second tile's inner part
      // spans 512 to 999 and its region 448 to 999.
      const QRect region = inner.adjusted(-margin, -margin, margin, margin) & QRect(QPoint(0, 0), extent);
      tiles.push_back({inner, region});
    }
  return tiles;
}

TileQueue::TileQueue(std::vector<QRect> tiles, std::shared_ptr<const TileOrder> order)
    : tiles_(std::move(tiles)), order_(std::move(order)), waiting_(tiles_.size()) {
  // Filled from the back: three tiles give 2, 1, 0, so tile 0 goes first.
  std::iota(waiting_.rbegin(), waiting_.rend(), 0);
  if (order_) Sort();
}

void TileQueue::Sort() {
  const std::vector<QRect> first = order_->Preferred(&generation_);
  auto rank = [&](int tile) {
    for (size_t i = 0; i < first.size(); ++i)
      if (first[i].intersects(tiles_[tile])) return i;
    // Meeting no rectangle ranks behind every preferred one.
    return first.size();
  };
  // Back to front: the tile to hand out next is the last.
  std::sort(waiting_.begin(), waiting_.end(), [&](int a, int b) {
    const size_t ra = rank(a), rb = rank(b);
    return ra != rb ? ra > rb : a > b;
  });
}

int TileQueue::Next() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (waiting_.empty()) return -1;
  if (order_ && order_->Generation() != generation_) Sort();
  const int tile = waiting_.back();
  waiting_.pop_back();
  return tile;
}

}  // namespace judge
