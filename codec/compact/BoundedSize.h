// SPDX-License-Identifier: GPL-3.0-or-later
// Inside the compact encoder: the size of a prepared picture's baseline JPEG when it is
// within a limit, or, beyond it, a proof that it is: a bound found as soon as the
// symbols the scan certainly codes need more than the limit.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "AnalysedPlanes.h"
#include "CertainSymbols.h"
#include "Plan.h"
#include "Writer.h"

namespace compact {

// The fewest bytes any Huffman tables can code these symbols in (256 counts), their
// extra bits included: by Gibbs' inequality a prefix code spends at least the symbols'
// entropy.
double LeastBytes(const long* counts, bool dc);

// Quantises every block of the picture into the store, counting its symbols band by
// band into bands and ac as the whole quantisation does, but stops as soon as the
// symbols the scan certainly codes need more than limit bytes.
// First the blocks' certain symbols (cheaper than the trellis and mostly close to it),
// unless the first seventh of them shows the JPEG is not far enough beyond the limit
// for them to pay; then bands quantised in full, those whose proof knows least first,
// each replacing its certain symbols by its own.
class BoundedSize {
 public:
  BoundedSize(const AnalysedPlane* planes, const Plan& plan, CoefficientStore& store, int64_t limit);
  BoundedSize(const BoundedSize&) = delete;
  BoundedSize& operator=(const BoundedSize&) = delete;

  // Nothing when every block fits (store, bands and ac are then complete); else bytes
  // above the limit and no more than the JPEG's. On up to `threads` threads of the crew.
  std::optional<int64_t> Run(std::vector<SymbolCounts>& bands, AcCounts& ac, int threads, const Crew& crew);

 private:
  // A band's certain symbols, and its DC symbols and padding blocks; false once what is
  // certain cannot fit, or once the first seventh shows the rest is not worth proving.
  bool Prove(int band);
  // A band quantised in full, its symbols replacing its certain ones; false once what
  // is certain cannot fit.
  bool Quantise(int band);
  // Adds a band's DC symbols and padding blocks, once counted. Under the lock.
  void AddCounts(int band);
  // False, and the bytes kept, once what is certain cannot fit; certain gets what is
  // certain in bytes. Under the lock.
  bool Fits(int64_t* certain = nullptr);

  const AnalysedPlane* planes_;
  const Plan& plan_;
  const Geometry& g_;
  CoefficientStore& store_;
  const int64_t limit_;
  const int count_;   // bands
  const int sample_;  // the first seventh of them
  std::vector<SymbolCounts>* bands_ = nullptr;
  AcCounts* ac_ = nullptr;
  std::vector<int> order_;  // of the bands
  std::vector<CertainSymbols> certain_;
  std::vector<char> proved_;
  // What is certain so far, under the lock: the DC symbols and padding blocks of the
  // bands counted, the certain symbols of the bands not quantised, and the AC symbols
  // of those quantised (in ac).
  std::mutex lock_;
  long dc_[2][257] = {}, known_[2][257] = {};
  long extraBits_ = 0;
  int done_ = 0;                 // bands proved
  std::optional<int64_t> over_;  // bytes beyond the limit, once shown
};

}  // namespace compact
