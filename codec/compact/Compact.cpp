// SPDX-License-Identifier: GPL-3.0-or-later
#include "Compact.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "Analysis.h"
#include "Plan.h"
#include "Schedule.h"
#include "Trellis.h"
#include "Writer.h"

namespace compact {

namespace {

// A crew of threads of its own, for callers that pass none.
void OwnCrew(int threads, const std::function<void(int)>& body) {
  std::vector<std::thread> helpers;
  // Counting starts at 1 because the calling thread is worker 0.
  for (int i = 1; i < threads; ++i) {
    try {
      helpers.emplace_back(body, i);
    } catch (const std::system_error&) {
      // When the system refuses another thread, the work goes on with those already started.
      // RunBands hands out its pieces from a shared counter, so fewer workers still finish them
      // all.
      break;
    }
  }
  body(0);
  // The body refers to locals of RunBands, so no helper may outlive this call.
  for (std::thread& helper : helpers) helper.join();
}

}  // namespace

// Workers claim pieces from one atomic counter, so each piece is run at most once and a slow one
// holds up nobody else. A false result or an exception stops further claims, but pieces already
// running are finished. Worker numbers stay below threads, which lets callers keep state per
// worker without locks.
bool RunBands(const Crew& crew, int count, int threads, const std::function<bool(int, int)>& work) {
  std::atomic<int> next{0};
  std::atomic<bool> stop{false};
  std::exception_ptr failure;
  std::mutex failureLock;
  const std::function<void(int)> loop = [&](int worker) {
    while (!stop.load()) {
      const int piece = next.fetch_add(1);
      if (piece >= count) return;
      try {
        if (!work(piece, worker)) stop = true;
      } catch (...) {
        // Several workers can throw at once; the lock lets just one exception be kept. It is read
        // after the crew has returned, when no worker is left to write it.
        std::lock_guard<std::mutex> lock(failureLock);
        if (!failure) failure = std::current_exception();
        stop = true;
      }
    }
  };
  // At least one worker runs even when count is 0; it finds no piece and returns at once.
  const int want = std::max(1, std::min(threads, count));
  if (crew)
    crew(want, loop);
  else
    OwnCrew(want, loop);
  if (failure) std::rethrow_exception(failure);
  return !stop.load();
}

int ThreadCount(const Options& options) {
  if (options.threads > 0) return options.threads;
  // hardware_concurrency may return 0 when the number of cores is unknown, hence the floor of 1.
  return std::max(1u, std::thread::hardware_concurrency());
}

// Relaxed order is enough because the flag publishes no other data. A null pointer means the work
// cannot be cancelled.
bool Cancelled(const std::atomic<bool>* cancel) { return cancel && cancel->load(std::memory_order_relaxed); }

std::optional<std::vector<uint8_t>> Encode(const Pixels& pixels, const Options& options,
                                           const std::atomic<bool>* cancel) {
  CheckPixels(pixels);
  if (pixels.left != 0 || pixels.top != 0 || (pixels.heldWidth && pixels.heldWidth != pixels.width) ||
      (pixels.heldHeight && pixels.heldHeight != pixels.height))
    throw std::invalid_argument("an encode needs the whole picture");
  const Plan plan = MakePlan(pixels, options);
  const Geometry& g = plan.geometry;
  CoefficientStore store(g);
  // Rounded up, so the last band may be short: at 4 rows a band, 10 MCU rows would make 3 bands,
  // the last of 2 rows.
  const int bands = (g.mcuRows + kBandRows - 1) / kBandRows;
  // 8 * hmax is an MCU's width in pixels; a tile holds at least one MCU, however wide that is.
  const int tileMcus = std::max(1, kTilePixels / (8 * g.hmax));
  const int tiles = (g.mcuColumns + tileMcus - 1) / tileMcus;
  const int threads = ThreadCount(options);
  // A baseline scan's symbols are counted on every thread instead of in a pass of the
  // writer's own: the AC symbols of each block as it is quantised, the DC differences
  // band by band by whichever thread finishes the band's last tile.
  std::vector<SymbolCounts> counts(options.progressive ? 0 : static_cast<size_t>(bands));
  // For each band, the tiles still to be quantised. It must be filled before any worker starts,
  // since the count reaching zero triggers the band's DC count.
  const std::unique_ptr<std::atomic<int>[]> unfinished(new std::atomic<int>[bands]);
  for (int band = 0; band < bands; ++band) unfinished[band] = tiles;
  std::vector<WorkspacePtr> workspaces(static_cast<size_t>(threads));
  std::vector<AcCounts> ac(options.progressive ? 0 : static_cast<size_t>(threads));
  const bool done = RunBands(options.crew, bands * tiles, threads, [&](int piece, int worker) {
    // Pieces run through the tiles of band 0, then band 1 and so on: with 5 tiles a band, piece 13
    // is tile 3 of band 2. x and y are in MCUs.
    const int band = piece / tiles, x = piece % tiles * tileMcus, y = band * kBandRows;
    const int rows = std::min(kBandRows, g.mcuRows - y);
    // Made by the worker that uses it, on its first piece; no other worker touches this slot, so
    // no lock is needed.
    if (!workspaces[worker]) workspaces[worker] = MakeWorkspace();
    if (!QuantiseMcus(plan, pixels, Rect{x, y, std::min(tileMcus, g.mcuColumns - x), rows}, store, cancel,
                      workspaces[worker].get(), options.progressive ? nullptr : &ac[worker]))
      return false;
    // fetch_sub returns the value before the subtraction, so 1 marks the last tile. The atomic's
    // ordering also makes the other workers' coefficients in this band visible before they are
    // counted.
    if (unfinished[band].fetch_sub(1) == 1 && !options.progressive) store.Count(g, y, rows, counts[band]);
    return true;
  });
  // The flag is tested again because it may have been set after the last piece was finished.
  if (!done || Cancelled(cancel)) return std::nullopt;
  if (!options.progressive) {
    const SymbolCounts total = SymbolCounts::Merge(counts, ac, g.components);
    return store.Write(plan, false, 0, options.markers, &total);
  }
  // The scans never change a coefficient: keep whichever script writes the fewest bytes
  // (the first of equals). The scripts are written side by side.
  const int scripts = options.techniques.scanSearch ? CoefficientStore::ScriptCount() : 1;
  std::vector<std::vector<uint8_t>> written(static_cast<size_t>(scripts));
  // Each script has its own slot in written, so the writers share only the store and the plan.
  const bool all = RunBands(options.crew, scripts, threads, [&](int script, int) {
    if (Cancelled(cancel)) return false;
    written[script] = store.Write(plan, true, script, options.markers);
    return true;
  });
  if (!all || Cancelled(cancel)) return std::nullopt;
  size_t best = 0;
  // Walking in script order, not in order of completion, keeps the choice independent of the
  // threads.
  for (int script = 1; script < scripts; ++script)
    if (written[script].size() < written[best].size()) best = script;
  return std::move(written[best]);
}

}  // namespace compact

namespace compact {

struct RegionAnalysis::Impl {
  Pixels shape;     // the picture's size and format; no pixels
  Options options;  // as analysed; its quality and chroma offset do not matter
  struct Part {
    // In blocks of this component, not in pixels or MCUs.
    int x0 = 0, y0 = 0, columns = 0, rows = 0;
    std::vector<float> coefficients;  // 64 a block, natural order, not yet divided
    std::vector<float> masks;
  } parts[3];
  int components = 0;
};

RegionAnalysis::RegionAnalysis() : impl_(std::make_unique<Impl>()) {}
RegionAnalysis::~RegionAnalysis() = default;

size_t RegionAnalysis::Bytes() const {
  size_t bytes = sizeof(Impl);
  for (const Impl::Part& part : impl_->parts)
    bytes += (part.coefficients.size() + part.masks.size()) * sizeof(float);
  return bytes;
}

namespace {

// Everything in the options that shapes the analysis: the blocks' layout, and what
// decides the chroma samples and the masks.
bool SameAnalysis(const Options& a, const Options& b) {
  // A null tuning is resolved first, so it matches a pointer to equal numbers.
  const Tuning& ta = a.tuning ? *a.tuning : DefaultTuning();
  const Tuning& tb = b.tuning ? *b.tuning : DefaultTuning();
  const Techniques& ka = a.techniques;
  const Techniques& kb = b.techniques;
  return a.subsampling == b.subsampling && ka.masking == kb.masking && ka.sharpChroma == kb.sharpChroma &&
         ta.maskRef == tb.maskRef && ta.maskPower == tb.maskPower && ta.maskLow == tb.maskLow &&
         ta.maskHigh == tb.maskHigh;
}

// Files each analysed block in its component's part. The parts must be placed and sized before the
// first call, as the block's index is worked out from them without a bounds check.
class RegionAnalysisSink : public AnalysisSink {
 public:
  explicit RegionAnalysisSink(RegionAnalysis::Impl& impl) : impl_(impl) {}
  void Analysed(int component, int x, int y, const float* coefficients, float mask) override {
    RegionAnalysis::Impl::Part& part = impl_.parts[component];
    const size_t block = static_cast<size_t>(y - part.y0) * part.columns + (x - part.x0);
    std::copy(coefficients, coefficients + 64,
              part.coefficients.begin() + static_cast<ptrdiff_t>(block * 64));
    part.masks[block] = mask;
  }

 private:
  RegionAnalysis::Impl& impl_;
};

}  // namespace

std::shared_ptr<const RegionAnalysis> AnalyseRegion(const Pixels& pixels, const Options& options, Rect mcus,
                                                    const std::atomic<bool>* cancel) {
  CheckPixels(pixels);
  const Plan plan = MakePlan(pixels, options);
  const Geometry& g = plan.geometry;
  // An empty rectangle passes unchecked: its parts get no blocks and the tile loops below do not
  // run.
  if (mcus.width > 0 && mcus.height > 0 &&
      (mcus.x < 0 || mcus.y < 0 || mcus.x + mcus.width > g.mcuColumns || mcus.y + mcus.height > g.mcuRows))
    throw std::invalid_argument("the rectangle of MCUs is outside the picture");
  std::shared_ptr<RegionAnalysis> analysis(new RegionAnalysis);
  RegionAnalysis::Impl& impl = *analysis->impl_;
  impl.shape = pixels;
  // The analysis may outlive the caller's pixels, so only the picture's shape is kept.
  impl.shape.data = nullptr;
  // This copies the tuning's pointer, not its numbers: a tuning passed in must live as long as the
  // analysis is used, because SameAnalysis reads it again.
  impl.options = options;
  impl.options.markers.clear();
  impl.components = g.components;
  for (int c = 0; c < g.components; ++c) {
    RegionAnalysis::Impl::Part& part = impl.parts[c];
    part.x0 = mcus.x * g.h[c];
    part.y0 = mcus.y * g.v[c];
    // Clipped to the component's real blocks: with 2 blocks an MCU and 11 blocks across, MCUs 4
    // and 5 start at block 8 and give min(11, 12) - 8 = 3 columns.
    part.columns = std::max(0, std::min(g.blocksWide[c], (mcus.x + mcus.width) * g.h[c]) - part.x0);
    part.rows = std::max(0, std::min(g.blocksHigh[c], (mcus.y + mcus.height) * g.v[c]) - part.y0);
    const size_t blocks = static_cast<size_t>(part.columns) * part.rows;
    part.coefficients.resize(blocks * 64);
    part.masks.resize(blocks);
  }
  RegionAnalysisSink sink(impl);
  // Kept from call to call on the same thread, so repeated regions do not make a new workspace
  // each time.
  thread_local WorkspacePtr workspace;
  if (!workspace) workspace = MakeWorkspace();
  const int tileMcus = std::max(1, kTilePixels / (8 * g.hmax));
  for (int y = mcus.y; y < mcus.y + mcus.height; y += kBandRows)
    for (int x = mcus.x; x < mcus.x + mcus.width; x += tileMcus) {
      const Rect tile{x, y, std::min(tileMcus, mcus.x + mcus.width - x),
                      std::min(kBandRows, mcus.y + mcus.height - y)};
      if (!AnalyseMcus(plan, pixels, tile, sink, cancel, workspace.get())) return nullptr;
    }
  return analysis;
}

std::optional<std::vector<ComponentBlocks>> QuantiseRegion(const RegionAnalysis& analysis,
                                                           const Options& options,
                                                           const std::atomic<bool>* cancel) {
  const RegionAnalysis::Impl& impl = *analysis.impl_;
  if (!SameAnalysis(impl.options, options))
    throw std::invalid_argument("the options differ from those the region was analysed with");
  // The plan is made anew from the stored shape, which brings in the tables of the quality asked
  // for now; the stored coefficients are undivided and fit any of them.
  const Plan plan = MakePlan(impl.shape, options);
  std::vector<ComponentBlocks> parts(static_cast<size_t>(impl.components));
  for (int c = 0; c < impl.components; ++c) {
    const RegionAnalysis::Impl::Part& from = impl.parts[c];
    ComponentBlocks& part = parts[static_cast<size_t>(c)];
    part.x0 = from.x0;
    part.y0 = from.y0;
    part.columns = from.columns;
    part.rows = from.rows;
    part.coefficients.resize(static_cast<size_t>(part.columns) * part.rows * 64);
    for (int y = 0; y < part.rows; ++y) {
      // Checked once a row of blocks; the parts filled so far are dropped.
      if (Cancelled(cancel)) return std::nullopt;
      for (int x = 0; x < part.columns; ++x) {
        const size_t block = static_cast<size_t>(y) * part.columns + x;
        QuantiseBlock(plan, c, from.coefficients.data() + block * 64, from.masks[block],
                      part.coefficients.data() + block * 64);
      }
    }
  }
  return parts;
}

std::optional<std::vector<ComponentBlocks>> QuantiseRegion(const Pixels& pixels, const Options& options,
                                                           Rect mcus, const std::atomic<bool>* cancel) {
  const std::shared_ptr<const RegionAnalysis> analysis = AnalyseRegion(pixels, options, mcus, cancel);
  if (!analysis) return std::nullopt;
  return QuantiseRegion(*analysis, options, cancel);
}

}  // namespace compact
