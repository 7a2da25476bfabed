// SPDX-License-Identifier: GPL-3.0-or-later
// One picture made ready for JPEG encoding at every quality. What no quality changes
// (colour conversion, chroma downsampling, the forward DCT; for the compact encoder
// each block's masking too) is done once; each quality then costs a quantisation and
// the entropy coding. The bytes are exactly those jpegcodec::Encode writes for the
// same pixels and options, so sizes counted here are sizes a save writes.
#pragma once

#include <QImage>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "JpegCodec.h"

namespace jpegcodec {

// What the shortcuts below can promise for an options record.
struct Promises {
  // Coefficients transformed once and quantised per quality by plain rounding with the
  // library's tables are the encoder's own, and a size is counted without keeping the
  // bytes: true of the standard encoder alone. The compact encoder decides each
  // coefficient itself: Prepared keeps its own analysis of the picture and writes each
  // quality whole, so a caller that will want the bytes of a size keeps them.
  bool prepared = false;
  // A finer quality never makes a quantised coefficient smaller, so SizeFloor bounds
  // that quality and every higher one. The chroma quality moves with the luma quality,
  // so an offset keeps this; the compact encoder's rate choices do not.
  bool floor = false;
};
Promises PromisesFor(const Options& options);

class Prepared {
 public:
  // The options' quality is ignored. `threads` share the preparation; `checkpoint`
  // is called between strips and may throw to abandon it. Throws EJPEG for a picture
  // JPEG cannot hold, std::bad_alloc when memory runs out.
  Prepared(const QImage& image, const Options& options, int threads = 1,
           const std::function<void()>& checkpoint = {});
  ~Prepared();
  Prepared(const Prepared&) = delete;
  Prepared& operator=(const Prepared&) = delete;

  // The exact size and the bytes at a quality (1..100), the encoder's own whatever it
  // promises. Safe to call from several threads at once. Throw EJPEG on a library
  // error.
  int64_t Size(int quality) const;
  std::vector<uint8_t> Encode(int quality) const;
  // The size when it is at most limit; beyond it, any size above limit and no more than
  // the exact one. Where the picture is prepared for the compact encoder, a baseline
  // JPEG stops being coded once what is coded already cannot fit, and one call keeps
  // SizeThreads() threads busy. Thread-safe.
  int64_t SizeWithin(int quality, int64_t limit) const;
  int SizeThreads() const;

  // A size that no JPEG at this quality or at any higher one falls below: quantising
  // with smaller steps never makes a coefficient smaller, and the bound counts only
  // what such coefficients must cost. Much cheaper than Size. 0 (nothing known) where
  // the options do not promise a floor. Thread-safe.
  int64_t SizeFloor(int quality) const;

  // A close guess of Size for a fraction of its cost: large pictures code a sample
  // of their rows and scale it up. Only for deciding where to look. Thread-safe.
  int64_t SizeEstimate(int quality) const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace jpegcodec
