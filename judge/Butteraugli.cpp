// SPDX-License-Identifier: GPL-3.0-or-later
// Butteraugli through libjxl's own API, in tiles spread over the cores.
#include <jxl/butteraugli.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

#include "ButteraugliTiles.h"
#include "ColourSpace.h"
#include "Parallel.h"
#include "Pixels.h"
#include "Scores.h"

namespace judge {

namespace {

struct ApiDeleter {
  void operator()(JxlButteraugliApi* api) const { JxlButteraugliApiDestroy(api); }
};
struct ResultDeleter {
  void operator()(JxlButteraugliResult* result) const { JxlButteraugliResultDestroy(result); }
};

// The library compares nothing below 8 pixels a side (it reports 0 however the
// pictures differ), so smaller pictures are extended to 8 by repeating their last row
// and column, and the map is cut back to their size.
constexpr int kSmallest = 8;

// How far beyond a tile's own part of the map its compared pixels reach. The map at a
// pixel depends on the pictures around it through the library's blurs (the widest,
// of the low frequencies, reaches about 16 pixels), its masking (a blur and an erosion
// of the blurred differences) and the same at half resolution, where every reach
// doubles. Measured on photographs against JPEGs of qualities 10 to 90, noise and
// blur, the tiled map's largest difference from the whole picture's is 0.1 with a
// margin of 32, 2e-3 with 48, 3e-4 with 56 and 3e-5 with 64 (rounding alone). Even,
// so that tiles keep the half-resolution pass's pairs of pixels.
constexpr int kMargin = 64;

// A tile's own part of the map. A tile compares (side + 2 margins)² pixels: half as
// much again as its own part at this side, a quarter at 1024. Yet on a 24-megapixel
// picture over two cores the whole run costs about the same CPU at 512 as at 1024,
// since each worker's first tile touches fresh memory (the library needs about 240
// bytes a compared pixel: 100 MB here, 320 MB at 1024) and the page faults of the
// larger tiles cost as much as the smaller tiles' margins. The tiles under the view
// are done after an eighth of the run rather than a fifth.
constexpr int kDefaultSide = 512;

// What the library takes for a compared pixel, with our copies of the pictures.
constexpr double kBytesPerPixel = 250;

// Memory the system can still give without swapping, in bytes; 0 when unknown.
double AvailableMemory() {
  FILE* file = std::fopen("/proc/meminfo", "r");
  if (!file) return 0;
  double available = 0;
  char line[256];
  while (std::fgets(line, sizeof line, file)) {
    double kb;
    if (std::sscanf(line, "MemAvailable: %lf kB", &kb) == 1) available = kb * 1024;
  }
  std::fclose(file);
  return available;
}

// Tiles in flight each take their memory: on a machine with many cores and little
// memory, as many as half of what is available holds (at least one), so that a run
// neither swaps nor meets the out-of-memory killer.
int WorkersFor(const std::vector<ButteraugliTileArea>& tiles, int threads) {
  double largest = 0;
  for (const auto& tile : tiles)
    largest = std::max(largest, double(tile.region.width()) * tile.region.height());
  const double available = AvailableMemory();
  int workers = std::min<int>(threads, static_cast<int>(tiles.size()));
  if (available > 0)
    workers = std::min(workers, std::max(1, int(available / 2 / (largest * kBytesPerPixel))));
  return workers;
}

// The region's pixels as R, G, B bytes, the library's order; beyond the picture, its
// last row and column repeated.
std::vector<uint8_t> Interleaved(const BgrRows& rows, const QRect& region) {
  const size_t stride = static_cast<size_t>(region.width()) * 3;
  std::vector<uint8_t> rgb(stride * region.height()), scratch(static_cast<size_t>(rows.Width()) * 3);
  for (int y = 0; y < region.height(); ++y) {
    const uint8_t* in = rows.Row(std::min(region.y() + y, rows.Height() - 1), scratch.data());
    uint8_t* out = rgb.data() + stride * y;
    for (int x = 0; x < region.width(); ++x) {
      const uint8_t* pixel = in + 3 * std::min(region.x() + x, rows.Width() - 1);
      out[3 * x] = pixel[2];
      out[3 * x + 1] = pixel[1];
      out[3 * x + 2] = pixel[0];
    }
  }
  return rgb;
}

// The same in linear light in sRGB's primaries, R, G, B floats, for a tagged picture.
std::vector<float> InterleavedLinear(const BgrRows& rows, const colour::ColourSpace& space, const QRect& region) {
  const size_t stride = static_cast<size_t>(region.width()) * 3;
  const int inside = std::min(region.width(), rows.Width() - region.x());
  std::vector<float> rgb(stride * region.height());
  std::vector<uint8_t> scratch(static_cast<size_t>(rows.Width()) * 3);
  for (int y = 0; y < region.height(); ++y) {
    const uint8_t* in = rows.Row(std::min(region.y() + y, rows.Height() - 1), scratch.data());
    float* out = rgb.data() + stride * y;
    LinearRow(space, in + 3 * region.x(), inside, out);
    for (int x = inside; x < region.width(); ++x) std::copy_n(out + 3 * (inside - 1), 3, out + 3 * x);
  }
  return rgb;
}

// The library's "3-norm": the mean of the map's 3-, 6- and 12-norms.
double Norm3(const std::vector<float>& map) {
  double sums[3] = {};
  for (const float v : map) {
    double d = double(v) * v * v;
    sums[0] += d;
    d *= d;
    sums[1] += d;
    d *= d;
    sums[2] += d;
  }
  const double n = static_cast<double>(map.size());
  return (std::pow(sums[0] / n, 1.0 / 3) + std::pow(sums[1] / n, 1.0 / 6) + std::pow(sums[2] / n, 1.0 / 12)) /
         3;
}

// The tile's part of the map, from the library on the calling thread alone.
std::vector<float> TileMap(const BgrRows& original, const BgrRows& distorted, const colour::ColourSpace* space,
                           const ButteraugliTileArea& tile) {
  // Bytes are taken as sRGB by the library, floats as linear sRGB.
  std::vector<uint8_t> a, b;
  std::vector<float> linearA, linearB;
  const void *dataA, *dataB;
  size_t sizeA, sizeB;
  if (space) {
    linearA = InterleavedLinear(original, *space, tile.region);
    linearB = InterleavedLinear(distorted, *space, tile.region);
    dataA = linearA.data(), dataB = linearB.data();
    sizeA = linearA.size() * sizeof(float), sizeB = linearB.size() * sizeof(float);
  } else {
    a = Interleaved(original, tile.region);
    b = Interleaved(distorted, tile.region);
    dataA = a.data(), dataB = b.data();
    sizeA = a.size(), sizeB = b.size();
  }
  std::unique_ptr<JxlButteraugliApi, ApiDeleter> api(JxlButteraugliApiCreate(nullptr));
  if (!api) throw std::bad_alloc();
  // The reference's viewing conditions: a display of 80 nits, and high-frequency
  // changes weighed alike whether they add or remove detail.
  JxlButteraugliApiSetIntensityTarget(api.get(), 80.0f);
  JxlButteraugliApiSetHFAsymmetry(api.get(), 0.8f);
  const JxlPixelFormat format{3, space ? JXL_TYPE_FLOAT : JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
  std::unique_ptr<JxlButteraugliResult, ResultDeleter> computed(JxlButteraugliCompute(
      api.get(), static_cast<uint32_t>(tile.region.width()), static_cast<uint32_t>(tile.region.height()),
      &format, dataA, sizeA, &format, dataB, sizeB));
  if (!computed) throw std::runtime_error("Butteraugli could not compare the pictures");

  const float* map = nullptr;
  uint32_t stride = 0;
  JxlButteraugliResultGetDistmap(computed.get(), &map, &stride);
  const QRect& inner = tile.inner;
  const QPoint at = inner.topLeft() - tile.region.topLeft();
  std::vector<float> part(static_cast<size_t>(inner.width()) * inner.height());
  for (int y = 0; y < inner.height(); ++y)
    std::memcpy(part.data() + static_cast<size_t>(y) * inner.width(),
                map + static_cast<size_t>(at.y() + y) * stride + at.x(), sizeof(float) * inner.width());
  return part;
}
}  // namespace

ButteraugliResult Butteraugli(const QImage& original, const QImage& distorted, const Control& control,
                              const ButteraugliTiling& tiling) {
  CheckSameSize(original, distorted);
  control.ThrowIfCancelled();
  ButteraugliResult result;
  result.width = original.width();
  result.height = original.height();
  if (original.isNull()) return result;
  control.Report(0.0);

  const int side = tiling.side > 0 ? tiling.side + tiling.side % 2 : kDefaultSide;
  const QSize size(result.width, result.height);
  const auto tiles = ButteraugliTileGrid(size, size.expandedTo({kSmallest, kSmallest}), side, kMargin);
  std::vector<QRect> inner;
  for (const auto& tile : tiles) inner.push_back(tile.inner);
  TileQueue queue(std::move(inner), tiling.order);
  const BgrRows a(original), b(distorted);
  const colour::ColourSpace* space = TaggedSpace(control);
  result.map.resize(static_cast<size_t>(result.width) * result.height);

  std::mutex mutex;
  size_t done = 0;
  TaskList tasks;
  tasks.next = [&] { return control.Cancelled() ? -1 : queue.Next(); };
  tasks.run = [&](int index) {
    const QRect& rect = tiles[index].inner;
    const std::vector<float> part = TileMap(a, b, space, tiles[index]);
    for (int y = 0; y < rect.height(); ++y)
      std::memcpy(result.map.data() + static_cast<size_t>(rect.y() + y) * result.width + rect.x(),
                  part.data() + static_cast<size_t>(y) * rect.width(), sizeof(float) * rect.width());
    if (tiling.tileDone) tiling.tileDone(rect, part);
  };
  tasks.finished = [&](int) {
    std::lock_guard<std::mutex> lock(mutex);  // so that the fractions arrive in order
    control.Report(static_cast<double>(++done) / tiles.size());
  };
  (tiling.runner ? tiling.runner : ThreadTaskRunner())(tasks, WorkersFor(tiles, ThreadCount(control)));
  control.ThrowIfCancelled();

  // Over the assembled map, which describes the picture alone when it was extended.
  result.max = *std::max_element(result.map.begin(), result.map.end());
  result.norm3 = Norm3(result.map);
  return result;
}

}  // namespace judge
