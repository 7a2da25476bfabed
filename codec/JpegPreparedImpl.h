// SPDX-License-Identifier: GPL-3.0-or-later
// Inside jpegcodec::Prepared: the prepared coefficients and what the library's
// defaults give. Shared by JpegPrepared.cpp (preparation, bounds) and
// JpegPreparedWrite.cpp (the library calls).
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "JpegFloor.h"
#include "JpegPrepared.h"
#include "JpegTransform.h"

namespace compact {
class Prepared;
}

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

struct Prepared::Impl {
  Options options;  // quality ignored
  Promises promises;
  int width = 0, height = 0;
  // Coefficients are kept when the options promise them and they fit the store;
  // otherwise every quality is a whole encode of the source.
  bool prepared = false;
  // The compact encoder's own analysis, where it is prepared.
  std::unique_ptr<compact::Prepared> compact;
  int maxH = 1, maxV = 1;
  PreparedPlane planes[3];
  LibraryTables tables;
  jpegtransform::Divisors divisors[101][2];
  // Bytes outside the entropy-coded data (the same at every quality when the tables
  // are fixed), and the size bound's cost model of each table.
  int64_t headerBytes = 0;
  bool fixedTables = false;
  jpegtransform::FloorTable floor[2];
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
int64_t WritePrepared(const Prepared::Impl& impl, int quality, std::vector<uint8_t>* keep);

}  // namespace jpegcodec
