// SPDX-License-Identifier: GPL-3.0-or-later
#include "Prepared.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "AnalysedPlanes.h"
#include "Analysis.h"
#include "BoundedSize.h"
#include "CertainSymbols.h"
#include "LibJpeg.h"
#include "Plan.h"
#include "Schedule.h"
#include "Tables.h"
#include "Trellis.h"
#include "Writer.h"

namespace compact {

struct Prepared::Impl {
  Options options;  // quality ignored, markers kept for every write
  Pixels shape;     // the picture's size and format; no pixels
  Geometry geometry;
  AnalysedPlane planes[3];
  // Stores of quantised blocks that earlier qualities left, for later ones: a store
  // fresh from the system costs a page fault a few kilobytes, each page cleared. Every
  // quality overwrites all the blocks it writes.
  std::mutex storesLock;
  std::vector<std::unique_ptr<CoefficientStore>> stores;
};

namespace {

// Keeps each analysed block where its plane holds it.
class AnalysisStore : public AnalysisSink {
 public:
  explicit AnalysisStore(AnalysedPlane* planes) : planes_(planes) {}
  void Analysed(int component, int x, int y, const float* coefficients, float mask) override {
    AnalysedPlane& plane = planes_[component];
    const size_t block = static_cast<size_t>(y) * plane.blocksWide + x;
    float* to = plane.coefficients.get() + block * 64;
    for (int k = 0; k < 64; ++k) to[k] = coefficients[kZigzag[k]];
    plane.masks[block] = mask;
  }

 private:
  AnalysedPlane* planes_;
};

// A store from the pool, or a new one; back into the pool when done with.
class PooledStore {
 public:
  explicit PooledStore(Prepared::Impl& impl) : impl_(impl) {
    {
      const std::lock_guard<std::mutex> lock(impl.storesLock);
      if (!impl.stores.empty()) {
        store_ = std::move(impl.stores.back());
        impl.stores.pop_back();
      }
    }
    if (!store_) store_ = std::make_unique<CoefficientStore>(impl.geometry);
  }
  ~PooledStore() {
    const std::lock_guard<std::mutex> lock(impl_.storesLock);
    try {
      impl_.stores.push_back(std::move(store_));
    } catch (const std::bad_alloc&) {
      // Not kept: the next quality makes its own.
    }
  }
  PooledStore(const PooledStore&) = delete;
  PooledStore& operator=(const PooledStore&) = delete;
  CoefficientStore& operator*() const { return *store_; }

 private:
  Prepared::Impl& impl_;
  std::unique_ptr<CoefficientStore> store_;
};

Options AtQuality(const Options& options, int quality) {
  Options at = options;
  at.quality = quality;
  return at;
}

}  // namespace

Prepared::Prepared(const Pixels& pixels, const Options& options, const std::function<void()>& checkpoint)
    : impl_(std::make_unique<Impl>()) {
  CheckPixels(pixels);
  if (pixels.left != 0 || pixels.top != 0 || (pixels.heldWidth && pixels.heldWidth != pixels.width) ||
      (pixels.heldHeight && pixels.heldHeight != pixels.height))
    throw std::invalid_argument("an encode needs the whole picture");
  Impl& impl = *impl_;
  impl.options = options;
  impl.shape = pixels;
  impl.shape.data = nullptr;
  // The analysis reads no table: any valid quality plans it.
  const Plan plan = MakePlan(pixels, AtQuality(options, 50));
  const Geometry& g = impl.geometry = plan.geometry;
  for (int c = 0; c < g.components; ++c) {
    AnalysedPlane& plane = impl.planes[c];
    plane.blocksWide = g.blocksWide[c];
    plane.blocksHigh = g.blocksHigh[c];
    const size_t blocks = static_cast<size_t>(plane.blocksWide) * plane.blocksHigh;
    // Left uninitialised: the analysis writes every block.
    plane.coefficients.reset(new float[blocks * 64]);
    plane.masks.reset(new float[blocks]);
    libjpeg::PreferLargePages(plane.coefficients.get(), blocks * 64 * sizeof(float));
  }
  AnalysisStore store(impl.planes);
  const int bands = (g.mcuRows + kBandRows - 1) / kBandRows;
  const int tileMcus = std::max(1, kTilePixels / (8 * g.hmax));
  const int tiles = (g.mcuColumns + tileMcus - 1) / tileMcus;
  const int threads = ThreadCount(options);
  std::vector<WorkspacePtr> workspaces(static_cast<size_t>(threads));
  RunBands(options.crew, bands * tiles, threads, [&](int piece, int worker) {
    if (checkpoint) checkpoint();
    const int x = piece % tiles * tileMcus, y = piece / tiles * kBandRows;
    if (!workspaces[worker]) workspaces[worker] = MakeWorkspace();
    return AnalyseMcus(plan, pixels,
                       Rect{x, y, std::min(tileMcus, g.mcuColumns - x), std::min(kBandRows, g.mcuRows - y)}, store,
                       nullptr, workspaces[worker].get());
  });
}

Prepared::~Prepared() = default;

size_t Prepared::Bytes(int width, int height, PixelFormat format, const Options& options) {
  const Geometry g = MakeGeometry(width, height, format, options);
  size_t bytes = 0;
  for (int c = 0; c < g.components; ++c)
    bytes += static_cast<size_t>(g.blocksWide[c]) * g.blocksHigh[c] * 65 * sizeof(float);
  return bytes;
}

namespace {

// Quantises every block into the store; for a baseline scan (bands given) also counts
// the symbols, band by band.
void QuantiseAll(const Prepared::Impl& impl, const Plan& plan, CoefficientStore& store,
                 std::vector<SymbolCounts>* bands, AcCounts* ac) {
  const Geometry& g = plan.geometry;
  const int count = (g.mcuRows + kBandRows - 1) / kBandRows;
  if (bands) bands->assign(static_cast<size_t>(count), SymbolCounts{});
  for (int band = 0; band < count; ++band) {
    ForEachBlock(impl.planes, g, band, [&](int c, int x, int y, const float* coefficients, float mask) {
      QuantiseBlock(plan, c, coefficients, mask, store.Block(c, x, y), bands ? ac : nullptr, Order::Zigzag);
    });
    if (bands)
      store.Count(g, band * kBandRows, std::min(kBandRows, g.mcuRows - band * kBandRows), (*bands)[band]);
  }
}

}  // namespace

std::vector<uint8_t> Prepared::Encode(int quality) const {
  std::vector<uint8_t> bytes;
  Write(quality, std::numeric_limits<int64_t>::max(), &bytes, 1);
  return bytes;
}

int64_t Prepared::Size(int quality, int64_t limit, int threads) const {
  return Write(quality, limit, nullptr, threads);
}

int64_t Prepared::Estimate(int quality, int threads) const {
  const Impl& impl = *impl_;
  const Plan plan = MakePlan(impl.shape, AtQuality(impl.options, quality));
  const Geometry& g = plan.geometry;
  // One MCU in 64 (fewer left out of small pictures, so that a thousand or so are
  // taken): every eighth of every eighth row, in a pattern that shifts from row to row,
  // so that the sample spreads over the picture.
  const double all = static_cast<double>(g.mcuRows) * g.mcuColumns;
  int every = 64;
  while (every > 1 && all / every < 1024) every /= 2;
  const int rowStep = std::min(8, every), columnStep = every / rowStep;
  const int first = std::min(rowStep / 2, g.mcuRows - 1), rows = (g.mcuRows - first + rowStep - 1) / rowStep;
  std::mutex lock;
  AcCounts ac;
  long dc[2][257] = {};
  long sampled = 0;
  RunBands(impl.options.crew, rows, std::max(1, threads), [&](int row, int) {
    const int my = first + row * rowStep;
    AcCounts symbols;
    long differences[2][257] = {};
    long mcus = 0;
    int16_t levels[64];
    int previous[3] = {};  // DC differences along the sampled row stand for the scan's
    for (int mx = row % columnStep; mx < g.mcuColumns; mx += columnStep, ++mcus)
      for (int c = 0; c < g.components; ++c) {
        const AnalysedPlane& plane = impl.planes[c];
        for (int by = my * g.v[c]; by < std::min(plane.blocksHigh, (my + 1) * g.v[c]); ++by)
          for (int bx = mx * g.h[c]; bx < std::min(plane.blocksWide, (mx + 1) * g.h[c]); ++bx) {
            const size_t block = static_cast<size_t>(by) * plane.blocksWide + bx;
            QuantiseBlock(plan, c, plane.coefficients.get() + block * 64, plane.masks[block], levels, &symbols,
                          Order::Zigzag);
            ++differences[c == 0 ? 0 : 1][SizeCategory(levels[0] - previous[c])];
            previous[c] = levels[0];
          }
      }
    const std::lock_guard<std::mutex> hold(lock);
    for (int t = 0; t < 2; ++t)
      for (int s = 0; s < 257; ++s) {
        ac.symbol[t][s] += symbols.symbol[t][s];
        dc[t][s] += differences[t][s];
      }
    sampled += mcus;
    return true;
  });
  double bytes = 0;
  for (int t = 0; t < 2; ++t) bytes += LeastBytes(dc[t], true) + LeastBytes(ac.symbol[t], false);
  constexpr int kHeaderBytes = 600;  // about what the tables and the frame take
  return kHeaderBytes + static_cast<int64_t>(bytes * all / static_cast<double>(std::max(1L, sampled)));
}

int64_t Prepared::Write(int quality, int64_t limit, std::vector<uint8_t>* keep, int threads) const {
  Impl& impl = *impl_;
  const Options options = AtQuality(impl.options, quality);
  const Plan plan = MakePlan(impl.shape, options);
  const Geometry& g = plan.geometry;
  const PooledStore pooled(impl);
  CoefficientStore& store = *pooled;
  // A baseline scan's symbols are counted as the blocks are quantised, so that the
  // writer needs one pass.
  std::vector<SymbolCounts> bands;
  std::vector<AcCounts> ac(1);
  if (options.progressive || limit == std::numeric_limits<int64_t>::max()) {
    QuantiseAll(impl, plan, store, options.progressive ? nullptr : &bands, &ac[0]);
  } else if (const std::optional<int64_t> least =
                 BoundedSize(impl.planes, plan, store, limit).Run(bands, ac[0], std::max(1, threads), options.crew)) {
    return *least;
  }
  std::vector<uint8_t> bytes;
  if (!options.progressive) {
    const SymbolCounts total = SymbolCounts::Merge(bands, ac, g.components);
    // With every symbol counted, the tables are known: a JPEG just beyond the limit
    // need not be written to be shown so.
    if (limit < std::numeric_limits<int64_t>::max()) {
      const int64_t least = LeastCodedBytes(total, g.components, options.markers);
      if (least > limit) return least;
    }
    bytes = store.Write(plan, false, 0, options.markers, &total);
  } else {
    // The smallest of the scan scripts, the first of equals, as the whole encode keeps.
    const int scripts = options.techniques.scanSearch ? CoefficientStore::ScriptCount() : 1;
    for (int script = 0; script < scripts; ++script) {
      std::vector<uint8_t> written = store.Write(plan, true, script, options.markers);
      if (script == 0 || written.size() < bytes.size()) bytes = std::move(written);
    }
  }
  const auto size = static_cast<int64_t>(bytes.size());
  if (keep) *keep = std::move(bytes);
  return size;
}

}  // namespace compact
