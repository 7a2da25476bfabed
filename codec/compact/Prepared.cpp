// SPDX-License-Identifier: GPL-3.0-or-later
#include "Prepared.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "Bands.h"
#include "Blocks.h"
#include "Writer.h"

namespace compact {

// One component's analysed blocks, row by row: 64 coefficients and a mask each.
struct AnalysedPlane {
  int blocksWide = 0, blocksHigh = 0;
  std::unique_ptr<float[]> coefficients;
  std::unique_ptr<float[]> masks;
};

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
    std::memcpy(plane.coefficients.get() + block * 64, coefficients, 64 * sizeof(float));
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
  }
  AnalysisStore store(impl.planes);
  const int bands = (g.mcuRows + kBandRows - 1) / kBandRows;
  const int tileMcus = std::max(1, kTilePixels / (8 * g.hmax));
  const int tiles = (g.mcuColumns + tileMcus - 1) / tileMcus;
  const int threads = ThreadCount(options);
  std::vector<WorkspacePtr> workspaces(static_cast<size_t>(threads));
  RunBands(bands * tiles, threads, [&](int piece, int worker) {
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

// The fewest bytes any Huffman tables can code these symbols in, their extra bits
// included: by Gibbs' inequality a prefix code spends at least the symbols' entropy.
double LeastBytes(const long* counts, bool dc) {
  double total = 0, bits = 0;
  for (int s = 0; s < 256; ++s) total += static_cast<double>(counts[s]);
  for (int s = 0; s < 256; ++s)
    if (counts[s] > 0)
      bits += static_cast<double>(counts[s]) * (std::log2(total / static_cast<double>(counts[s])) + (dc ? s : s & 15));
  return bits / 8;
}

// Bands of MCU rows quantised between two looks at the bytes so far, taken every
// seventh first so that what is coded early spreads over the whole picture.
constexpr int kBandStride = 7;

// Quantises every block into the store. For a baseline scan (bands given) also counts
// the symbols, band by band; then with a limit, stops once the symbols counted so far
// need more than limit bytes, and gives that many: at most the JPEG's size, which
// codes them and more.
std::optional<int64_t> QuantiseAll(const Prepared::Impl& impl, const Plan& plan, CoefficientStore& store,
                                   std::vector<SymbolCounts>* bands, AcCounts* ac, int64_t limit) {
  const Geometry& g = plan.geometry;
  const int count = (g.mcuRows + kBandRows - 1) / kBandRows;
  if (bands) bands->assign(static_cast<size_t>(count), SymbolCounts{});
  const bool bounded = bands && limit < std::numeric_limits<int64_t>::max();
  // Every symbol counted so far: the AC ones of the picture's blocks are in ac.
  SymbolCounts seen;
  for (int first = 0; first < kBandStride; ++first)
    for (int band = first; band < count; band += kBandStride) {
      for (int c = 0; c < g.components; ++c) {
        const AnalysedPlane& plane = impl.planes[c];
        const int rowEnd = std::min(plane.blocksHigh, (band + 1) * kBandRows * g.v[c]);
        for (int by = band * kBandRows * g.v[c]; by < rowEnd; ++by) {
          const size_t row = static_cast<size_t>(by) * plane.blocksWide;
          for (int bx = 0; bx < plane.blocksWide; ++bx)
            QuantiseBlock(plan, c, plane.coefficients.get() + (row + bx) * 64, plane.masks[row + bx],
                          store.Block(c, bx, by), bands ? ac : nullptr);
        }
      }
      if (!bands) continue;
      SymbolCounts& counts = (*bands)[band];
      store.Count(g, band * kBandRows, std::min(kBandRows, g.mcuRows - band * kBandRows), counts);
      if (!bounded) continue;
      double least = 0;
      for (int t = 0; t < 2; ++t) {
        long acSeen[257];
        for (int s = 0; s < 257; ++s) {
          seen.dc[t][s] += counts.dc[t][s];
          seen.ac[t][s] += counts.ac[t][s];
          acSeen[s] = seen.ac[t][s] + ac->symbol[t][s];
        }
        least += LeastBytes(seen.dc[t], true) + LeastBytes(acSeen, false);
      }
      const auto bytes = static_cast<int64_t>(least * (1 - 1e-9));
      if (bytes > limit) return bytes;
    }
  return std::nullopt;
}

}  // namespace

std::vector<uint8_t> Prepared::Encode(int quality) const {
  std::vector<uint8_t> bytes;
  Write(quality, std::numeric_limits<int64_t>::max(), &bytes);
  return bytes;
}

int64_t Prepared::Size(int quality, int64_t limit) const { return Write(quality, limit, nullptr); }

int64_t Prepared::Write(int quality, int64_t limit, std::vector<uint8_t>* keep) const {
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
  if (const std::optional<int64_t> least =
          QuantiseAll(impl, plan, store, options.progressive ? nullptr : &bands, &ac[0], limit))
    return *least;
  std::vector<uint8_t> bytes;
  if (!options.progressive) {
    const SymbolCounts total = SymbolCounts::Merge(bands, ac, g.components);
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
