// SPDX-License-Identifier: GPL-3.0-or-later
#include "BoundedSize.h"

#include <algorithm>
#include <cmath>

#include "Schedule.h"
#include "Trellis.h"

namespace compact {

double LeastBytes(const long* counts, bool dc) {
  double total = 0, bits = 0;
  for (int s = 0; s < 256; ++s) total += static_cast<double>(counts[s]);
  for (int s = 0; s < 256; ++s)
    if (counts[s] > 0)
      bits += static_cast<double>(counts[s]) * (std::log2(total / static_cast<double>(counts[s])) + (dc ? s : s & 15));
  return bits / 8;
}

namespace {

// Bands of MCU rows taken in turn, every seventh first, so that what is seen early
// spreads over the whole picture.
constexpr int kBandStride = 7;

// Proving is worth its cost (about half a quantisation) only well beyond the limit:
// its bands estimate the JPEG at this share of the limit or more. The certain symbols
// are mostly 85 to 87 % of the JPEG's.
constexpr double kProofWorth = 0.94;

// The fewest bytes any Huffman tables can code a baseline scan in, given symbols it
// certainly codes (DC by table, AC by table) and extra bits beyond those symbols'.
int64_t LeastScanBytes(const long (&dc)[2][257], const long (&ac)[2][257], long extraBits) {
  double least = static_cast<double>(extraBits) / 8;
  for (int t = 0; t < 2; ++t) least += LeastBytes(dc[t], true) + LeastBytes(ac[t], false);
  return static_cast<int64_t>(least * (1 - 1e-9));
}

int Bands(const Geometry& g) { return (g.mcuRows + kBandRows - 1) / kBandRows; }

}  // namespace

BoundedSize::BoundedSize(const AnalysedPlane* planes, const Plan& plan, CoefficientStore& store, int64_t limit)
    : planes_(planes),
      plan_(plan),
      g_(plan.geometry),
      store_(store),
      limit_(limit),
      count_(Bands(plan.geometry)),
      sample_((count_ + kBandStride - 1) / kBandStride),
      certain_(static_cast<size_t>(count_)),
      proved_(static_cast<size_t>(count_), 0) {
  for (int first = 0; first < kBandStride; ++first)
    for (int band = first; band < count_; band += kBandStride) order_.push_back(band);
}

std::optional<int64_t> BoundedSize::Run(std::vector<SymbolCounts>& bands, AcCounts& ac, int threads,
                                        const Crew& crew) {
  bands_ = &bands;
  ac_ = &ac;
  bands.assign(static_cast<size_t>(count_), SymbolCounts{});
  // Without the trellis nothing is left to choose: nothing to prove.
  if (plan_.techniques.trellis) {
    const bool all = RunBands(crew, count_, threads, [&](int piece, int) { return Prove(order_[static_cast<size_t>(piece)]); });
    if (over_) return over_;
    if (all) {
      // Where the proof left most levels open, quantising gains most.
      std::stable_sort(order_.begin(), order_.end(), [&](int a, int b) {
        return certain_[static_cast<size_t>(a)].open > certain_[static_cast<size_t>(b)].open;
      });
    } else {
      // A band not proved adds all its symbols when quantised, one proved only what its
      // proof missed: those last.
      std::stable_partition(order_.begin(), order_.end(),
                            [&](int band) { return !proved_[static_cast<size_t>(band)]; });
    }
  }
  RunBands(crew, count_, threads, [&](int piece, int) { return Quantise(order_[static_cast<size_t>(piece)]); });
  return over_;
}

bool BoundedSize::Prove(int band) {
  CertainSymbols& f = certain_[static_cast<size_t>(band)];
  // The DC levels stay with the band: the store is not touched unless the band is
  // quantised in full.
  size_t at[3] = {};
  int top[3] = {};
  size_t blocks = 0;
  for (int c = 0; c < g_.components; ++c) {
    at[c] = blocks;
    top[c] = band * kBandRows * g_.v[c];
    blocks += static_cast<size_t>(g_.blocksWide[c]) * kBandRows * g_.v[c];
  }
  std::vector<int16_t> dcs(blocks);
  auto dc = [&](int c, int x, int y) -> int16_t& {
    return dcs[at[c] + static_cast<size_t>(y - top[c]) * g_.blocksWide[c] + x];
  };
  ForEachBlock(planes_, g_, band, [&](int c, int x, int y, const float* coefficients, float mask) {
    dc(c, x, y) = AddCertainSymbols(plan_, c, coefficients, mask, f, Order::Zigzag);
  });
  CountDc(g_, band * kBandRows, std::min(kBandRows, g_.mcuRows - band * kBandRows), dc,
          (*bands_)[static_cast<size_t>(band)]);
  const std::lock_guard<std::mutex> hold(lock_);
  proved_[static_cast<size_t>(band)] = 1;
  AddCounts(band);
  for (int t = 0; t < 2; ++t)
    for (int s = 0; s < 257; ++s) known_[t][s] += f.symbol[t][s];
  extraBits_ += f.extraBits;
  int64_t certain = 0;
  if (!Fits(&certain)) return false;
  // Not worth going on: the bands quantised in full do the rest.
  return ++done_ != sample_ || done_ == count_ ||
         static_cast<double>(certain) * count_ / sample_ >= kProofWorth * static_cast<double>(limit_);
}

bool BoundedSize::Quantise(int band) {
  AcCounts symbols;
  ForEachBlock(planes_, g_, band, [&](int c, int x, int y, const float* coefficients, float mask) {
    QuantiseBlock(plan_, c, coefficients, mask, store_.Block(c, x, y), &symbols, Order::Zigzag);
  });
  const bool counted = proved_[static_cast<size_t>(band)];  // not written during this pass
  if (!counted)
    store_.Count(g_, band * kBandRows, std::min(kBandRows, g_.mcuRows - band * kBandRows),
                 (*bands_)[static_cast<size_t>(band)]);
  const std::lock_guard<std::mutex> hold(lock_);
  for (int t = 0; t < 2; ++t)
    for (int s = 0; s < 257; ++s) ac_->symbol[t][s] += symbols.symbol[t][s];
  if (counted) {
    const CertainSymbols& f = certain_[static_cast<size_t>(band)];
    for (int t = 0; t < 2; ++t)
      for (int s = 0; s < 257; ++s) known_[t][s] -= f.symbol[t][s];
    extraBits_ -= f.extraBits;
  } else {
    AddCounts(band);
  }
  return Fits();
}

void BoundedSize::AddCounts(int band) {
  const SymbolCounts& counts = (*bands_)[static_cast<size_t>(band)];
  for (int t = 0; t < 2; ++t)
    for (int s = 0; s < 257; ++s) {
      dc_[t][s] += counts.dc[t][s];
      known_[t][s] += counts.ac[t][s];
    }
}

bool BoundedSize::Fits(int64_t* certain) {
  long all[2][257];
  for (int t = 0; t < 2; ++t)
    for (int s = 0; s < 257; ++s) all[t][s] = known_[t][s] + ac_->symbol[t][s];
  const int64_t bytes = LeastScanBytes(dc_, all, extraBits_);
  if (certain) *certain = bytes;
  if (bytes <= limit_) return true;
  over_ = std::max(over_.value_or(bytes), bytes);
  return false;
}

}  // namespace compact
