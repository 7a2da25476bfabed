// SPDX-License-Identifier: GPL-3.0-or-later
// Inside the compact encoder: its calls into libjpeg, each in the guarded frame of
// codec/base/LibJpeg.h. Failures leave as std::runtime_error, memory running out as
// std::bad_alloc.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Analysis.h"
#include "Plan.h"

namespace compact {

// Code lengths of the standard AC Huffman table (0: luma, 1: chroma), by symbol; 0 for
// a symbol it has no code for.
void StandardAcLengths(int table, uint8_t lengths[256]);

// How often a baseline scan codes each Huffman symbol, by table (0: luma, 1: chroma):
// what libjpeg's first pass for optimised tables would count, so that the writer needs
// only one pass. Count gives a band's DC differences and the blocks the scan adds
// beyond the picture's; the AC symbols of the picture's blocks come from quantising. A
// band's first DC difference per component needs the band before it: Merge adds it.
struct SymbolCounts {
  long dc[2][257] = {};
  long ac[2][257] = {};
  int firstDc[3] = {}, lastDc[3] = {};
  // The whole scan's counts from its bands' counts, in order, and the AC counts.
  static SymbolCounts Merge(const std::vector<SymbolCounts>& bands, const std::vector<AcCounts>& ac, int components);
};

// Counts the DC differences, and the blocks beyond the picture's, of MCU rows
// [mcuRow, mcuRow + rows) of a baseline scan whose block (c, x, y) has the DC level
// dc(c, x, y).
template <class Dc>
void CountDc(const Geometry& g, int mcuRow, int rows, const Dc& dc, SymbolCounts& counts) {
  // Blocks in the order the scan codes them: MCU by MCU, each component's blocks row by
  // row within it. The MCUs of a colour picture may reach past a component's blocks;
  // libjpeg codes those as copies of the DC before them with no AC (a difference of
  // zero, then end of block).
  int previous[3] = {};
  bool first[3] = {true, true, true};
  for (int my = mcuRow; my < mcuRow + rows; ++my)
    for (int mx = 0; mx < g.mcuColumns; ++mx)
      for (int c = 0; c < g.components; ++c) {
        const int t = c == 0 ? 0 : 1;
        for (int by = my * g.v[c]; by < (my + 1) * g.v[c]; ++by)
          for (int bx = mx * g.h[c]; bx < (mx + 1) * g.h[c]; ++bx) {
            if (bx >= g.blocksWide[c] || by >= g.blocksHigh[c]) {
              ++counts.dc[t][0];
              ++counts.ac[t][0x00];
              continue;
            }
            const int level = dc(c, bx, by);
            if (first[c]) {
              counts.firstDc[c] = level;
              first[c] = false;
            } else {
              ++counts.dc[t][SizeCategory(level - previous[c])];
            }
            previous[c] = level;
          }
      }
  for (int c = 0; c < g.components; ++c) counts.lastDc[c] = previous[c];
}

// The fewest bytes a baseline JPEG with these symbols (all of them) can take: its scan
// coded with the tables the writer builds from the counts, before any byte stuffing,
// and the markers; the other headers left out.
int64_t LeastCodedBytes(const SymbolCounts& counts, int components, const std::vector<Marker>& markers);

// The whole picture's quantised blocks, held where libjpeg's writer reads them.
class CoefficientStore : public BlockSink {
 public:
  explicit CoefficientStore(const Geometry& geometry);
  ~CoefficientStore() override;
  CoefficientStore(const CoefficientStore&) = delete;
  CoefficientStore& operator=(const CoefficientStore&) = delete;

  int16_t* Block(int component, int x, int y) override;

  // Counts the DC differences, and the blocks beyond the picture's, of MCU rows
  // [mcuRow, mcuRow + rows) of a baseline scan (CountDc of the blocks held).
  void Count(const Geometry& geometry, int mcuRow, int rows, SymbolCounts& counts);

  // The JPEG with these tables and, when progressive, this scan script (an index into
  // ScriptCount()); markers after the JFIF header. A baseline JPEG given the counts of
  // its symbols is written in one pass.
  std::vector<uint8_t> Write(const Plan& plan, bool progressive, int script, const std::vector<Marker>& markers,
                             const SymbolCounts* counts = nullptr);
  static int ScriptCount();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace compact
