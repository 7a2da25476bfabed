// SPDX-License-Identifier: GPL-3.0-or-later
// Inside the compact encoder: everything that calls libjpeg. Its fatal errors longjmp
// back into the C-style functions of Writer.cpp and leave as std::runtime_error.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Blocks.h"

namespace compact {

// Code lengths of the standard AC Huffman table (0: luma, 1: chroma), by symbol; 0 for
// a symbol it has no code for.
void StandardAcLengths(int table, uint8_t lengths[256]);

// How often a baseline scan codes each Huffman symbol, by table (0: luma, 1: chroma):
// what libjpeg's first pass for optimised tables would count, so that the writer needs
// only one pass. Count gives a band's DC differences and the blocks the scan adds
// beyond the picture's; the AC symbols of the picture's blocks come from quantising. A
// band's first DC difference per component needs the band before it: Merge adds it.
// The blocks of a large picture, its analysis and its JPEG take megabytes touched for
// the first time by the encode; in large pages that costs a few faults instead of
// thousands. Only a hint: it changes no byte.
void PreferLargePages(const void* start, size_t bytes);

struct SymbolCounts {
  long dc[2][257] = {};
  long ac[2][257] = {};
  int firstDc[3] = {}, lastDc[3] = {};
  // The whole scan's counts from its bands' counts, in order, and the AC counts.
  static SymbolCounts Merge(const std::vector<SymbolCounts>& bands, const std::vector<AcCounts>& ac, int components);
};

// The whole picture's quantised blocks, held where libjpeg's writer reads them.
class CoefficientStore : public BlockSink {
 public:
  explicit CoefficientStore(const Geometry& geometry);
  ~CoefficientStore() override;
  CoefficientStore(const CoefficientStore&) = delete;
  CoefficientStore& operator=(const CoefficientStore&) = delete;

  int16_t* Block(int component, int x, int y) override;

  // Counts the DC differences, and the blocks beyond the picture's, of MCU rows
  // [mcuRow, mcuRow + rows) of a baseline scan.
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
