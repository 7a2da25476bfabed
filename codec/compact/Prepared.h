// SPDX-License-Identifier: GPL-3.0-or-later
// A picture analysed once for compact encodes at many qualities. What no quality
// changes (colour conversion, chroma downsampling, the transform, each block's
// busyness) is kept, so a quality costs only its quantisation and the writing. The
// bytes are exactly Encode's for the same pixels and options at that quality: both run
// the same analysis and the same quantiser.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "Compact.h"

namespace compact {

class Prepared {
 public:
  // Analyses the whole picture on options.threads threads; the quality is ignored, and
  // the pixels are not read afterwards. checkpoint, if given, is called between pieces
  // of the analysis and may throw to abandon it: the exception leaves the constructor.
  // Throws as Encode does for pixels or options it cannot take.
  Prepared(const Pixels& pixels, const Options& options, const std::function<void()>& checkpoint = {});
  ~Prepared();
  Prepared(const Prepared&) = delete;
  Prepared& operator=(const Prepared&) = delete;

  // The memory the analysis of such a picture keeps, in bytes.
  static size_t Bytes(int width, int height, PixelFormat format, const Options& options);

  // The JPEG and its size at a quality (1..100), on the calling thread alone. Safe to
  // call from several threads at once. Throws as Encode does.
  std::vector<uint8_t> Encode(int quality) const;
  // The size when it is at most limit. Beyond it, a baseline JPEG may give up once the
  // blocks seen so far cannot be coded in limit bytes, and then gives a size above limit
  // and no more than the JPEG's. Within a limit, a baseline JPEG is sized on up to
  // `threads` threads, the caller's included.
  int64_t Size(int quality, int64_t limit = std::numeric_limits<int64_t>::max(), int threads = 1) const;
  // A quick guess at the size, from one MCU in 64 of a large picture (on up to
  // `threads` threads): near enough to tell where to look, never a promise.
  int64_t Estimate(int quality, int threads = 1) const;

  struct Impl;

 private:
  // The size at a quality, bounded as Size bounds it; the bytes kept when asked.
  int64_t Write(int quality, int64_t limit, std::vector<uint8_t>* keep, int threads) const;

  std::unique_ptr<Impl> impl_;
};

}  // namespace compact
