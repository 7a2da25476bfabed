// SPDX-License-Identifier: GPL-3.0-or-later
// Inside the compact encoder: the picture's geometry for a set of options, and the
// quantisation of the blocks of a rectangle of MCUs from the pixels around it.
#pragma once

#include <array>
#include <atomic>
#include <memory>

#include "Compact.h"

namespace compact {

// The natural index of each zigzag position.
extern const std::array<int, 64> kZigzag;

// Bits of each AC symbol (run << 4 | size, the size's extra bits included) and of the
// end-of-block and sixteen-zeros symbols: a fixed model of what a block costs, the same
// for every picture.
struct RateModel {
  float ac[256];
  float eob, zrl;
  // Bits of a level of size s after run zeros (sixteen-zero symbols included), by run
  // and size.
  float runBits[64][16];
};

// The size category of a level: the bits of its magnitude.
inline int SizeCategory(int level) {
  const unsigned magnitude = static_cast<unsigned>(level < 0 ? -level : level);
  return magnitude ? 32 - __builtin_clz(magnitude) : 0;
}

struct Geometry {
  int width = 0, height = 0;
  int components = 0;  // 1 (grey) or 3
  int h[3] = {1, 1, 1}, v[3] = {1, 1, 1}, hmax = 1, vmax = 1;
  int compWidth[3] = {}, compHeight[3] = {};      // samples
  int blocksWide[3] = {}, blocksHigh[3] = {};     // blocks holding samples
  int mcuColumns = 0, mcuRows = 0;
  int margin = 0;  // pixels around a rectangle of MCUs its blocks read
};
Geometry MakeGeometry(int width, int height, PixelFormat format, const Options& options);
// The pixels, within the picture, that the blocks of a rectangle of MCUs read.
Rect SourceOf(const Geometry& geometry, Rect mcus);

// Where the quantised blocks go: the 64 coefficients (natural order) of block (x, y)
// of a component.
class BlockSink {
 public:
  virtual ~BlockSink() = default;
  virtual int16_t* Block(int component, int x, int y) = 0;
};

// Everything fixed before the first block: geometry, tables, rate model, tuning.
struct Plan {
  Geometry geometry;
  QuantTables tables;
  float divisors[2][64];        // the tables as floats, natural order
  float zigzagDivisors[2][64];  // and in zigzag order
  RateModel rate[2];
  Techniques techniques;
  Tuning tuning;
  PixelFormat format = PixelFormat::RGB;
};
Plan MakePlan(const Pixels& pixels, const Options& options);

// Buffers one thread reuses over the rectangles it quantises.
struct Workspace;
struct WorkspaceDeleter {
  void operator()(Workspace* workspace) const;
};
using WorkspacePtr = std::unique_ptr<Workspace, WorkspaceDeleter>;
WorkspacePtr MakeWorkspace();

// How often a scan codes each AC symbol (run << 4 | size; 0x00 end of block, 0xF0
// sixteen zeros), by table (0: luma, 1: chroma); 257 entries as libjpeg's table
// builder wants them.
struct AcCounts {
  long symbol[2][257] = {};
};
// Adds the AC symbols of one block's levels (zigzag order) to counts.
void CountAc(const int16_t* levels, long* counts);

// Receives what no quality changes about each block: its DCT coefficients (natural
// order, not yet divided by the table) and the factor its busyness scales the rate
// term by (1 without masking).
class AnalysisSink {
 public:
  virtual ~AnalysisSink() = default;
  virtual void Analysed(int component, int x, int y, const float* coefficients, float mask) = 0;
};

// Analyses every block of the MCUs in this rectangle into the sink; false once cancel
// is set (checked between rows of MCUs). Reads only RegionSource of the rectangle;
// throws std::invalid_argument when pixels do not hold it. The plan's tables are not
// used. A workspace, if given, is used by one thread at a time.
bool AnalyseMcus(const Plan& plan, const Pixels& pixels, Rect mcus, AnalysisSink& sink,
                 const std::atomic<bool>* cancel, Workspace* workspace = nullptr);

// The order of an analysed block's coefficients: as the sink receives them, or in
// zigzag order, as a picture analysed for many qualities keeps them (quantising then
// need not reorder them).
enum class Order { Natural, Zigzag };

// Quantises one analysed block with the plan's tables into out (natural order); its AC
// symbols are added to counts, if given.
void QuantiseBlock(const Plan& plan, int component, const float* coefficients, float mask, int16_t* out,
                   AcCounts* counts = nullptr, Order order = Order::Natural);

// What every result of the trellis for some blocks must code: AC symbols it cannot
// avoid, and for levels it cannot zero whose symbols are not certain, a bit of code
// and their least extra bits.
// Never more than the trellis's own symbols for the same blocks, so their entropy is a
// lower bound on a JPEG's size that takes far less work than quantising.
struct AcFloor {
  long symbol[2][257] = {};  // as AcCounts
  long extraBits = 0;  // and code bits of symbols not counted
  long open = 0;       // levels left unproved: what the floor misses, roughly
};
// Adds one analysed block's floor (the trellis on) and gives its DC level, the one
// QuantiseBlock gives.
int16_t FloorBlock(const Plan& plan, int component, const float* coefficients, float mask, AcFloor& floor,
                   Order order = Order::Natural);

// Both in one go: every block of the rectangle quantised into the sink, on the terms
// of AnalyseMcus. A workspace and counts, if given, are used by one thread at a time.
bool QuantiseMcus(const Plan& plan, const Pixels& pixels, Rect mcus, BlockSink& sink,
                  const std::atomic<bool>* cancel, Workspace* workspace = nullptr, AcCounts* counts = nullptr);

}  // namespace compact
