// SPDX-License-Identifier: GPL-3.0-or-later
// The compact JPEG encoder: standard 8-bit JFIF JPEG (Huffman, baseline or progressive,
// YCbCr or greyscale) that needs fewer bytes for the same look. It decides every
// quantised coefficient itself and lets libjpeg write them with optimised Huffman
// tables.
//
// Each block's coefficients depend only on the quality, the options and the pixels
// within a bounded distance of the block (a fixed rate model, no chain of decisions
// from block to block), so any MCU-aligned part of the picture can be quantised on its
// own and gives exactly the whole encode's coefficients there (QuantiseRegion).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace compact {

enum class Subsampling { S420, S422, S444 };
enum class PixelFormat { Grey, RGB, BGR };

// 8-bit pixels: the whole picture is width × height; data holds its part from
// (left, top) of heldWidth × heldHeight pixels (0: to the picture's right or bottom
// edge). An encode reads the whole picture; a region reads what RegionSource says.
struct Pixels {
  const uint8_t* data = nullptr;  // the held part's first pixel
  ptrdiff_t stride = 0;           // bytes from one row to the next
  PixelFormat format = PixelFormat::RGB;
  int width = 0, height = 0;
  int left = 0, top = 0, heldWidth = 0, heldHeight = 0;
};

// A marker written after the JFIF header: its code (JPEG_APP0 + n, JPEG_COM) and its
// whole payload.
struct Marker {
  int code = 0;
  std::vector<uint8_t> payload;
};

// The techniques the encoder combines; all on in normal use. Switching one off serves
// only to measure what it gives.
struct Techniques {
  bool tunedTables = true;  // off: the classic tables and scaling
  bool trellis = true;      // rate-distortion choice of each block's AC coefficients
  bool masking = true;      // busy areas quantised harder than flat ones
  // Chroma downsampled as the least-squares fit to the decoder's smooth upsampling. Off:
  // its overshoot at colour edges costs more on both scores than its fit gains.
  bool sharpChroma = false;
  bool scanSearch = true;   // progressive: the smallest of several scan scripts
};

// The numbers the techniques run on, for the tuning tool; Tuning() gives the built-in
// ones.
struct Tuning {
  // Tables: step(u, v) = base · (1 + slope · (radius / 7)^power), radius = √(u² + v²),
  // scaled with the quality as the classic tables are.
  double lumaBase = 16, lumaSlope = 2.5, lumaPower = 1.3;
  double chromaBase = 11, chromaSlope = 2.5, chromaPower = 1.0;
  // Trellis: cost = error² in quantiser steps + lambda · bits (a negative lambda counts
  // as 0).
  double lambda = 0.035;
  // Masking: a block's activity (mean absolute luma gradient around it) against
  // maskRef scales lambda by (activity / maskRef)^maskPower within [maskLow, maskHigh];
  // without the trellis the same factor widens the dead zone by deadZone · log2.
  double maskRef = 4, maskPower = 0.5, maskLow = 0.6, maskHigh = 1.5, deadZone = 0.12;
};
const Tuning& DefaultTuning();

// Runs body(worker) for workers 0 .. n - 1 at the same time, n at most threads, the
// calling thread as worker 0, and returns once every body has returned. The program
// passes its shared pool here, so that the encoder's threads are the pool's.
using Crew = std::function<void(int threads, const std::function<void(int worker)>& body)>;

struct Options {
  int quality = 90;                  // 1..100
  Subsampling subsampling = Subsampling::S420;
  bool progressive = false;
  int chromaOffset = 0;              // chroma quality - luma quality, -50..50
  int threads = 0;                   // 0: one a core
  Crew crew;                         // empty: threads of the encoder's own
  std::vector<Marker> markers;
  Techniques techniques;
  const Tuning* tuning = nullptr;    // null: DefaultTuning()
};

// Thrown for pixels or options the encoder cannot take (sizes beyond the format,
// a quality or offset out of range, a held part too small); std::runtime_error for a
// library failure; std::bad_alloc when memory runs out.

// The JPEG's bytes; nothing once cancel was set (checked between rows of blocks). The
// bytes do not depend on the number of threads.
std::optional<std::vector<uint8_t>> Encode(const Pixels& pixels, const Options& options,
                                           const std::atomic<bool>* cancel = nullptr);

// The quantisation tables an encode writes, in natural order: [0] luma, [1] chroma.
struct QuantTables {
  uint16_t table[2][64];
};
QuantTables Tables(const Options& options);

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
};

// An MCU's size in pixels for these options and pixels (8 or 16 each way).
int McuWidth(const Options& options, PixelFormat format);
int McuHeight(const Options& options, PixelFormat format);

// The pixels (within the picture) that QuantiseRegion needs for a rectangle of MCUs.
Rect RegionSource(int width, int height, PixelFormat format, const Options& options, Rect mcus);

// One component's blocks of a region: columns × rows blocks, 64 coefficients each in
// natural order, quantised; the first is block (x0, y0) of the component. Only blocks
// inside the component are given (no padding blocks).
struct ComponentBlocks {
  int x0 = 0, y0 = 0, columns = 0, rows = 0;
  std::vector<int16_t> coefficients;
};

// The quantised coefficients of a rectangle of MCUs, equal to the whole encode's
// there; pixels must hold RegionSource(...) of it. Nothing once cancel was set.
std::optional<std::vector<ComponentBlocks>> QuantiseRegion(const Pixels& pixels, const Options& options,
                                                           Rect mcus, const std::atomic<bool>* cancel = nullptr);

// What no quality changes about a rectangle of MCUs (its blocks' transforms and
// busyness), kept so that it can be quantised at other qualities without reading the
// pixels again: a viewport's slider steps.
class RegionAnalysis {
 public:
  ~RegionAnalysis();
  RegionAnalysis(const RegionAnalysis&) = delete;
  RegionAnalysis& operator=(const RegionAnalysis&) = delete;
  // The memory it keeps, in bytes.
  size_t Bytes() const;
  struct Impl;

 private:
  friend std::shared_ptr<const RegionAnalysis> AnalyseRegion(const Pixels&, const Options&, Rect,
                                                             const std::atomic<bool>*);
  friend std::optional<std::vector<ComponentBlocks>> QuantiseRegion(const RegionAnalysis&, const Options&,
                                                                    const std::atomic<bool>*);
  RegionAnalysis();
  std::unique_ptr<Impl> impl_;
};

// The analysis of a rectangle of MCUs, on the terms of QuantiseRegion; null once
// cancel was set.
std::shared_ptr<const RegionAnalysis> AnalyseRegion(const Pixels& pixels, const Options& options, Rect mcus,
                                                    const std::atomic<bool>* cancel = nullptr);
// Its quantised coefficients at options' quality and chroma offset, equal to the whole
// encode's there, with options' tables and trellis. What shapes the analysis (the
// subsampling, masking and sharp chroma, the masking's tuning) must be as it was
// analysed with: std::invalid_argument otherwise.
std::optional<std::vector<ComponentBlocks>> QuantiseRegion(const RegionAnalysis& analysis, const Options& options,
                                                           const std::atomic<bool>* cancel = nullptr);

}  // namespace compact
