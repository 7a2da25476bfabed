// SPDX-License-Identifier: GPL-3.0-or-later
#include "Prepared.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "Bands.h"
#include "Blocks.h"
#include "Writer.h"

namespace compact {

// One component's analysed blocks, row by row: 64 coefficients (zigzag order) and a
// mask each.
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
    PreferLargePages(plane.coefficients.get(), blocks * 64 * sizeof(float));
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

// Bands of MCU rows taken in turn, every seventh first, so that what is seen early
// spreads over the whole picture.
constexpr int kBandStride = 7;

// The fewest bytes any Huffman tables can code a baseline scan in, given symbols it
// certainly codes (DC by table, AC by table) and extra bits beyond those symbols'.
int64_t LeastScanBytes(const long (&dc)[2][257], const long (&ac)[2][257], long extraBits) {
  double least = static_cast<double>(extraBits) / 8;
  for (int t = 0; t < 2; ++t) least += LeastBytes(dc[t], true) + LeastBytes(ac[t], false);
  return static_cast<int64_t>(least * (1 - 1e-9));
}

// Calls block(component, x, y, coefficients, mask) for every analysed block of a band.
template <class Visit>
void ForEachBlock(const Prepared::Impl& impl, const Geometry& g, int band, const Visit& block) {
  for (int c = 0; c < g.components; ++c) {
    const AnalysedPlane& plane = impl.planes[c];
    const int rowEnd = std::min(plane.blocksHigh, (band + 1) * kBandRows * g.v[c]);
    for (int by = band * kBandRows * g.v[c]; by < rowEnd; ++by) {
      const size_t row = static_cast<size_t>(by) * plane.blocksWide;
      for (int bx = 0; bx < plane.blocksWide; ++bx)
        block(c, bx, by, plane.coefficients.get() + (row + bx) * 64, plane.masks[row + bx]);
    }
  }
}

// Quantises every block into the store; for a baseline scan (bands given) also counts
// the symbols, band by band.
void QuantiseAll(const Prepared::Impl& impl, const Plan& plan, CoefficientStore& store,
                 std::vector<SymbolCounts>* bands, AcCounts* ac) {
  const Geometry& g = plan.geometry;
  const int count = (g.mcuRows + kBandRows - 1) / kBandRows;
  if (bands) bands->assign(static_cast<size_t>(count), SymbolCounts{});
  for (int band = 0; band < count; ++band) {
    ForEachBlock(impl, g, band, [&](int c, int x, int y, const float* coefficients, float mask) {
      QuantiseBlock(plan, c, coefficients, mask, store.Block(c, x, y), bands ? ac : nullptr, Order::Zigzag);
    });
    if (bands)
      store.Count(g, band * kBandRows, std::min(kBandRows, g.mcuRows - band * kBandRows), (*bands)[band]);
  }
}

// A floor is worth its cost (about half a quantisation) only well beyond the limit:
// its bands estimate it at this share of the limit or more. It is mostly 85 to 87 % of
// the JPEG's symbols.
constexpr double kFloorWorth = 0.94;

// The same for a baseline scan that need not be coded beyond limit bytes, on up to
// `threads` threads: stops as soon as the symbols the scan certainly codes need more,
// and gives that many bytes (at most the JPEG's size). First the blocks' floors
// (FloorBlock: cheaper than the trellis and mostly close to it), unless the first
// seventh of them shows the JPEG is not far enough beyond the limit for them to pay;
// then bands quantised in full, those whose floor knows least first, each replacing
// its floor by its symbols.
std::optional<int64_t> QuantiseWithin(const Prepared::Impl& impl, const Plan& plan, CoefficientStore& store,
                                      std::vector<SymbolCounts>& bands, AcCounts& ac, int64_t limit, int threads) {
  const Geometry& g = plan.geometry;
  const int count = (g.mcuRows + kBandRows - 1) / kBandRows;
  bands.assign(static_cast<size_t>(count), SymbolCounts{});
  std::vector<AcFloor> floor(static_cast<size_t>(count));
  std::vector<char> floored(static_cast<size_t>(count), 0);
  // What is certain so far, under the lock: the DC symbols and padding blocks of the
  // bands counted, the floors of the bands not quantised, and the AC symbols of those
  // quantised (in ac).
  std::mutex lock;
  long dc[2][257] = {}, known[2][257] = {};
  long extraBits = 0;
  std::optional<int64_t> over;  // bytes beyond the limit, once shown
  auto least = [&] {
    long all[2][257];
    for (int t = 0; t < 2; ++t)
      for (int s = 0; s < 257; ++s) all[t][s] = known[t][s] + ac.symbol[t][s];
    return LeastScanBytes(dc, all, extraBits);
  };
  // Adds a band's DC symbols and padding blocks, once counted.
  auto addCounts = [&](int band) {
    const SymbolCounts& counts = bands[static_cast<size_t>(band)];
    for (int t = 0; t < 2; ++t)
      for (int s = 0; s < 257; ++s) {
        dc[t][s] += counts.dc[t][s];
        known[t][s] += counts.ac[t][s];
      }
  };
  auto countBand = [&](int band) {
    store.Count(g, band * kBandRows, std::min(kBandRows, g.mcuRows - band * kBandRows), bands[static_cast<size_t>(band)]);
  };
  // False, and the bytes kept, once what is certain cannot fit; what is certain in bytes.
  auto fits = [&](int64_t* certain = nullptr) {
    const int64_t bytes = least();
    if (certain) *certain = bytes;
    if (bytes <= limit) return true;
    over = std::max(over.value_or(bytes), bytes);
    return false;
  };
  std::vector<int> order;
  for (int first = 0; first < kBandStride; ++first)
    for (int band = first; band < count; band += kBandStride) order.push_back(band);

  // Without the trellis nothing is left to choose: no floor.
  if (plan.techniques.trellis) {
    const int sample = (count + kBandStride - 1) / kBandStride;  // the first seventh
    int done = 0;
    const bool all = RunBands(count, threads, [&](int piece, int) {
      const int band = order[static_cast<size_t>(piece)];
      AcFloor& f = floor[static_cast<size_t>(band)];
      // The DC levels stay with the band: the store is not touched unless the band is
      // quantised in full.
      size_t at[3] = {};
      int top[3] = {};
      size_t blocks = 0;
      for (int c = 0; c < g.components; ++c) {
        at[c] = blocks;
        top[c] = band * kBandRows * g.v[c];
        blocks += static_cast<size_t>(g.blocksWide[c]) * kBandRows * g.v[c];
      }
      std::vector<int16_t> dcs(blocks);
      auto dc = [&](int c, int x, int y) -> int16_t& {
        return dcs[at[c] + static_cast<size_t>(y - top[c]) * g.blocksWide[c] + x];
      };
      ForEachBlock(impl, g, band, [&](int c, int x, int y, const float* coefficients, float mask) {
        dc(c, x, y) = FloorBlock(plan, c, coefficients, mask, f, Order::Zigzag);
      });
      CountDc(g, band * kBandRows, std::min(kBandRows, g.mcuRows - band * kBandRows), dc,
              bands[static_cast<size_t>(band)]);
      const std::lock_guard<std::mutex> hold(lock);
      floored[static_cast<size_t>(band)] = 1;
      addCounts(band);
      for (int t = 0; t < 2; ++t)
        for (int s = 0; s < 257; ++s) known[t][s] += f.symbol[t][s];
      extraBits += f.extraBits;
      int64_t certain = 0;
      if (!fits(&certain)) return false;
      // Not worth going on: the bands quantised in full do the rest.
      return ++done != sample || done == count ||
             static_cast<double>(certain) * count / sample >= kFloorWorth * static_cast<double>(limit);
    });
    if (over) return over;
    if (all) {
      // Where the floor left most levels open, quantising gains most.
      std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return floor[static_cast<size_t>(a)].open > floor[static_cast<size_t>(b)].open;
      });
    } else {
      // A band with no floor adds all its symbols when quantised, one with a floor only
      // what its floor missed: those last.
      std::stable_partition(order.begin(), order.end(),
                            [&](int band) { return !floored[static_cast<size_t>(band)]; });
    }
  }
  RunBands(count, threads, [&](int piece, int) {
    const int band = order[static_cast<size_t>(piece)];
    AcCounts symbols;
    ForEachBlock(impl, g, band, [&](int c, int x, int y, const float* coefficients, float mask) {
      QuantiseBlock(plan, c, coefficients, mask, store.Block(c, x, y), &symbols, Order::Zigzag);
    });
    const bool counted = floored[static_cast<size_t>(band)];  // not written during this pass
    if (!counted) countBand(band);
    const std::lock_guard<std::mutex> hold(lock);
    for (int t = 0; t < 2; ++t)
      for (int s = 0; s < 257; ++s) ac.symbol[t][s] += symbols.symbol[t][s];
    if (counted) {
      const AcFloor& f = floor[static_cast<size_t>(band)];
      for (int t = 0; t < 2; ++t)
        for (int s = 0; s < 257; ++s) known[t][s] -= f.symbol[t][s];
      extraBits -= f.extraBits;
    } else {
      addCounts(band);
    }
    return fits();
  });
  return over;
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
  RunBands(rows, std::max(1, threads), [&](int row, int) {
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
                 QuantiseWithin(impl, plan, store, bands, ac[0], limit, std::max(1, threads))) {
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
