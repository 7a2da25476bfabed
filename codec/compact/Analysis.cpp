// SPDX-License-Identifier: GPL-3.0-or-later
#include "Analysis.h"

#include <algorithm>
#include <stdexcept>

#include "ColourConvert.h"
#include "Dct.h"
#include "Downsample.h"
#include "Lanes.h"
#include "Masking.h"
#include "Trellis.h"

namespace compact {

// What one thread keeps from one rectangle of MCUs to the next, so that a band
// allocates (and the system clears) no fresh memory.
struct Workspace {
  Window window;
  // Indexed by component, and filled only for components with fewer samples than the picture has
  // pixels. Another entry may hold an earlier rectangle's samples, so read one only where the
  // subsampling test passes.
  SampleRect chroma[3];
  ActivityMap activity;
};

// Defined here because the header only declares Workspace, and delete needs the complete type.
void WorkspaceDeleter::operator()(Workspace* workspace) const { delete workspace; }

WorkspacePtr MakeWorkspace() { return WorkspacePtr(new Workspace); }

namespace {

// Every block goes through here: the wide version does the transform eight lanes at a
// time.
LUMESA_KERNEL bool AnalyseMcusOf(const Plan& plan, const Pixels& pixels, Rect mcus, AnalysisSink& sink,
                                 const std::atomic<bool>* cancel, Workspace* workspace) {
  const Geometry& g = plan.geometry;
  // An empty rectangle succeeds before its position is checked, even one that lies outside the
  // picture.
  if (mcus.width <= 0 || mcus.height <= 0) return true;
  if (mcus.x < 0 || mcus.y < 0 || mcus.x + mcus.width > g.mcuColumns || mcus.y + mcus.height > g.mcuRows)
    throw std::invalid_argument("the rectangle of MCUs is outside the picture");
  const Rect need = SourceOf(g, mcus);
  // A held size of zero means the buffer reaches from its left or top offset to the picture's far
  // edge.
  const int heldWidth = pixels.heldWidth ? pixels.heldWidth : g.width - pixels.left;
  const int heldHeight = pixels.heldHeight ? pixels.heldHeight : g.height - pixels.top;
  if (need.x < pixels.left || need.y < pixels.top || need.x + need.width > pixels.left + heldWidth ||
      need.y + need.height > pixels.top + heldHeight)
    throw std::invalid_argument("the pixels do not hold the part of the picture the blocks need");

  // Owns the temporary workspace when the caller gives none, freeing it on every return or
  // exception; a caller's workspace is left alone.
  WorkspacePtr own;
  if (!workspace) {
    own = MakeWorkspace();
    workspace = own.get();
  }
  Window& window = workspace->window;
  ConvertWindow(pixels, g.components, need, window);

  // The chroma samples of the rectangle's blocks, downsampled in one go.
  SampleRect* chroma = workspace->chroma;
  for (int c = 1; c < g.components; ++c) {
    const int fx = g.hmax / g.h[c], fy = g.vmax / g.v[c];
    // A component at full resolution is read straight from the window; the test for down in the
    // block loop must stay the exact opposite of this one.
    if (fx == 1 && fy == 1) continue;
    const int bx0 = mcus.x * g.h[c], by0 = mcus.y * g.v[c];
    const int bx1 = std::min(g.blocksWide[c], (mcus.x + mcus.width) * g.h[c]);
    const int by1 = std::min(g.blocksHigh[c], (mcus.y + mcus.height) * g.v[c]);
    // Cut to real samples: a component 9 samples wide has two blocks, yet only 9 samples are
    // wanted, not 16. The block loop pads the rest.
    const Rect want{bx0 * 8, by0 * 8, std::min(g.compWidth[c], bx1 * 8) - bx0 * 8,
                    std::min(g.compHeight[c], by1 * 8) - by0 * 8};
    // The box version takes no horizontal factor because it always halves across, so any other
    // factor needs the general one.
    if (plan.techniques.sharpChroma || fx != 2)
      Downsample(window, c, g, fx, fy, plan.techniques.sharpChroma, want, chroma[c]);
    else
      BoxDownsample(window, c, g, fy, want, chroma[c]);
  }
  ActivityMap& activity = workspace->activity;
  if (plan.techniques.masking) activity.Build(window, g);

  const MaskScale scale(plan.tuning);
  alignas(32) float samples[64], coefficients[64];
  for (int my = mcus.y; my < mcus.y + mcus.height; ++my) {
    // Rows already analysed have reached the sink by the time this returns false, so a cancelled
    // result is partial.
    if (cancel && cancel->load(std::memory_order_relaxed)) return false;
    for (int mx = mcus.x; mx < mcus.x + mcus.width; ++mx)
      for (int c = 0; c < g.components; ++c) {
        const int fx = g.hmax / g.h[c], fy = g.vmax / g.v[c];
        const bool down = fx > 1 || fy > 1;
        // Where the component's samples are: the window's plane or the downsampled one.
        const float* plane = down ? chroma[c].value.data() : window.plane[c].data();
        // Block positions count from the component's origin, while both planes start at their own
        // rectangle, so this offset must come off every index.
        const int ox = down ? chroma[c].x0 : window.x0, oy = down ? chroma[c].y0 : window.y0;
        const ptrdiff_t pitch = down ? chroma[c].width : window.width;
        for (int by = my * g.v[c]; by < (my + 1) * g.v[c] && by < g.blocksHigh[c]; ++by)
          for (int bx = mx * g.h[c]; bx < (mx + 1) * g.h[c] && bx < g.blocksWide[c]; ++bx) {
            if (bx * 8 + 8 <= g.compWidth[c] && by * 8 + 8 <= g.compHeight[c]) {
              const float* from = plane + (by * 8 - oy) * pitch + (bx * 8 - ox);
              for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x) samples[y * 8 + x] = from[y * pitch + x] - 128;
            } else {
              // Padding beyond the picture repeats its last row and column.
              for (int y = 0; y < 8; ++y) {
                const int sy = std::min(by * 8 + y, g.compHeight[c] - 1);
                for (int x = 0; x < 8; ++x) {
                  // In a component 9 samples wide, block 1 spans samples 8 to 15, and all of them
                  // read sample 8.
                  const int sx = std::min(bx * 8 + x, g.compWidth[c] - 1);
                  samples[y * 8 + x] = plane[(sy - oy) * pitch + (sx - ox)] - 128;
                }
              }
            }
            ForwardDct(samples, coefficients);
            float mask = 1;
            // The rectangle is in picture pixels, hence the factors: with fx 2, chroma block 1
            // covers pixels 16 to 31, cut at the picture's edge.
            if (plan.techniques.masking)
              mask = scale.Of(activity.Mean(g, bx * 8 * fx, by * 8 * fy, std::min(g.width, (bx + 1) * 8 * fx),
                                            std::min(g.height, (by + 1) * 8 * fy)));
            // The coefficients buffer is overwritten by the next block, so a sink must use or copy
            // it before returning.
            sink.Analysed(c, bx, by, coefficients, mask);
          }
      }
  }
  return true;
}

}  // namespace

LUMESA_TWO_WAYS(bool, AnalyseMcus,
                (const Plan& plan, const Pixels& pixels, Rect mcus, AnalysisSink& sink, const std::atomic<bool>* cancel,
                 Workspace* workspace),
                (plan, pixels, mcus, sink, cancel, workspace), AnalyseMcusOf)

namespace {

// Quantises each block as it is analysed.
class Quantiser : public AnalysisSink {
 public:
  // Keeps references to the plan and sink, which must outlive it; counts may be null, and then no
  // symbols are counted.
  Quantiser(const Plan& plan, BlockSink& sink, AcCounts* counts) : plan_(plan), sink_(sink), counts_(counts) {}
  void Analysed(int component, int x, int y, const float* coefficients, float mask) override {
    QuantiseBlock(plan_, component, coefficients, mask, sink_.Block(component, x, y), counts_);
  }

 private:
  const Plan& plan_;
  BlockSink& sink_;
  AcCounts* counts_;
};

}  // namespace

bool QuantiseMcus(const Plan& plan, const Pixels& pixels, Rect mcus, BlockSink& sink,
                  const std::atomic<bool>* cancel, Workspace* workspace, AcCounts* counts) {
  // Lives on the stack for this one call. If cancelled, the blocks already written and the counts
  // already added stay as they are.
  Quantiser quantiser(plan, sink, counts);
  return AnalyseMcus(plan, pixels, mcus, quantiser, cancel, workspace);
}

}  // namespace compact
