// SPDX-License-Identifier: GPL-3.0-or-later
// Inside jpegcodec::Prepared: the seam each encoder's preparation plugs into, the
// standard encoder's prepared coefficients and what the library's defaults give.
// Shared by JpegPrepared.cpp (preparation, bounds), JpegPreparedWrite.cpp (the library
// calls) and CompactSettings.cpp (the compact encoder's side).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "JpegFloor.h"
#include "JpegPrepared.h"
#include "JpegTransform.h"

namespace jpegcodec {

// One component's DCT blocks, unquantised, in natural order.
struct PreparedPlane {
  int h = 1, v = 1;  // sampling factors
  int blocksWide = 0, blocksHigh = 0;
  int table = 0;  // 0 luma, 1 chroma
  std::unique_ptr<int16_t[]> coef;  // blocksHigh rows of blocksWide blocks

  const int16_t* Block(int row, int col) const { return coef.get() + (size_t(row) * blocksWide + col) * 64; }
};

// What the library's defaults give for these options.
struct LibraryTables {
  uint16_t quant[101][2][64] = {};  // by quality 1..100; luma, chroma
  uint8_t dcLength[2][16] = {};     // standard Huffman code lengths, 0: no code
  uint8_t acLength[2][256] = {};
  bool haveHuffman = false;
  int h[3] = {}, v[3] = {}, table[3] = {};  // each component's sampling factors and table
};

// The standard encoder's picture transformed once: every block's DCT, unquantised,
// and the library's divisors at every quality.
struct StandardPicture {
  Options options;  // quality ignored
  int width = 0, height = 0;
  int maxH = 1, maxV = 1;
  PreparedPlane planes[3];
  jpegtransform::Divisors divisors[101][2];
};

// What Prepared asks of one encoder's way of being ready for every quality: one class
// for each (the standard encoder's coefficients, the compact encoder's analysis, whole
// encodes where nothing is kept), chosen once when the picture is prepared. Qualities
// arrive within 1..100. Every method may be called from several threads at once and
// throws EJPEG on a library error.
class PreparedEngine {
 public:
  virtual ~PreparedEngine() = default;
  virtual int64_t Size(int quality) const = 0;
  virtual std::vector<uint8_t> Encode(int quality) const = 0;
  // Beyond limit, any size above it and no more than the exact one.
  virtual int64_t SizeWithin(int quality, int64_t limit) const {
    (void)limit;
    return Size(quality);
  }
  virtual int SizeThreads() const { return 1; }
  // 0: nothing known.
  virtual int64_t SizeFloor(int quality) const {
    (void)quality;
    return 0;
  }
  // Its own guess at the size, or nothing: Prepared then codes a sample of the rows.
  virtual std::optional<int64_t> Estimate(int quality) const {
    (void)quality;
    return std::nullopt;
  }
};

// The compact encoder's analysis of the picture (in CompactSettings.cpp); null where it
// does not fit the store.
std::unique_ptr<PreparedEngine> PrepareCompact(const QImage& image, const Options& options, int threads,
                                               const std::function<void()>& checkpoint, size_t maxBytes);

struct Prepared::Impl {
  Options options;  // quality ignored
  Promises promises;
  int width = 0, height = 0;
  int stripRows = 8;  // picture rows a strip of MCUs holds
  // Bytes outside the entropy-coded data of a JPEG of the picture.
  int64_t headerBytes = 0;
  std::unique_ptr<PreparedEngine> engine;  // null for an empty picture
  // Every seventh strip of a large picture, prepared alike when first asked for (the
  // curve never asks), and how many times more rows the whole picture has.
  QImage source;  // a shared copy, for whole encodes and the sample
  int threads = 1;
  std::once_flag sampleOnce;
  std::unique_ptr<Prepared> sample;
  double sampleScale = 1;
};

// Throws EJPEG, also for a picture beyond JPEG's dimensions.
void ReadLibraryTables(const Options& options, int width, int height, LibraryTables& tables);
// Codes the prepared coefficients at a quality; keeps the bytes when asked, returns
// the size. Throws EJPEG.
int64_t WritePrepared(const StandardPicture& picture, int quality, std::vector<uint8_t>* keep);

}  // namespace jpegcodec
