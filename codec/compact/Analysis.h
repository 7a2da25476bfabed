// SPDX-License-Identifier: GPL-3.0-or-later
// Inside the compact encoder: the analysis of a rectangle of MCUs, what no quality
// changes about its blocks (colour conversion, chroma downsampling, the transform and
// each block's busyness), from the pixels around it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "Plan.h"
#include "RateModel.h"

namespace compact {

// Where the quantised blocks go: the 64 coefficients (natural order) of block (x, y)
// of a component.
class BlockSink {
 public:
  virtual ~BlockSink() = default;
  virtual int16_t* Block(int component, int x, int y) = 0;
};

// Receives what no quality changes about each block: its DCT coefficients (natural
// order, not yet divided by the table) and the factor its busyness scales the rate
// term by (1 without masking).
class AnalysisSink {
 public:
  virtual ~AnalysisSink() = default;
  virtual void Analysed(int component, int x, int y, const float* coefficients, float mask) = 0;
};

// Buffers one thread reuses over the rectangles it analyses.
struct Workspace;
struct WorkspaceDeleter {
  void operator()(Workspace* workspace) const;
};
using WorkspacePtr = std::unique_ptr<Workspace, WorkspaceDeleter>;
WorkspacePtr MakeWorkspace();

// Analyses every block of the MCUs in this rectangle into the sink; false once cancel
// is set (checked between rows of MCUs). Reads only RegionSource of the rectangle;
// throws std::invalid_argument when pixels do not hold it. The plan's tables are not
// used. A workspace, if given, is used by one thread at a time.
bool AnalyseMcus(const Plan& plan, const Pixels& pixels, Rect mcus, AnalysisSink& sink,
                 const std::atomic<bool>* cancel, Workspace* workspace = nullptr);

// Both in one go: every block of the rectangle quantised into the sink, on the terms
// of AnalyseMcus. A workspace and counts, if given, are used by one thread at a time.
bool QuantiseMcus(const Plan& plan, const Pixels& pixels, Rect mcus, BlockSink& sink,
                  const std::atomic<bool>* cancel, Workspace* workspace = nullptr, AcCounts* counts = nullptr);

}  // namespace compact
