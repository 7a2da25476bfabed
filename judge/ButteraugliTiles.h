// SPDX-License-Identifier: GPL-3.0-or-later
// How a tiled Butteraugli cuts the picture and in which order it takes the tiles.
#pragma once

#include <QRect>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "Scores.h"

namespace judge {

struct ButteraugliTileArea {
  QRect inner;   // the part of the map the tile gives
  QRect region;  // the pixels compared for it: inner and its margins
};

// Tiles of side `side` (even) over a width × height map, in rows from the top left;
// each region reaches `margin` beyond its inner part, up to extent (which may exceed
// the map where a small picture is extended by its edges).
std::vector<ButteraugliTileArea> ButteraugliTileGrid(QSize map, QSize extent, int side, int margin);

// Hands out the tiles, each once: those meeting the order's rectangles first, the rest
// row by row; a new order applies to the tiles not yet handed out. Thread-safe.
class TileQueue {
 public:
  TileQueue(std::vector<QRect> tiles, std::shared_ptr<const TileOrder> order);
  int Next();  // -1 once every tile is out

 private:
  void Sort();

  std::mutex mutex_;
  const std::vector<QRect> tiles_;
  const std::shared_ptr<const TileOrder> order_;
  uint64_t generation_ = 0;
  std::vector<int> waiting_;  // the next to hand out at the back
};

}  // namespace judge
