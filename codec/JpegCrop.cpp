// SPDX-License-Identifier: GPL-3.0-or-later
#include "JpegCrop.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

#include "BgrRows.h"
#include "Compact.h"
#include "CompactSettings.h"
#include "Exceptions.h"
#include "JpegSettings.h"
#include "LibJpeg.h"

namespace jpegcodec {

QSize McuSize(Subsampling subsampling) {
  switch (subsampling) {
    case Subsampling::S420:
      return {16, 16};
    case Subsampling::S422:
      return {16, 8};
    case Subsampling::S444:
      break;
  }
  return {8, 8};
}

namespace {
// [from, to) widened to the block grid, then by one block on each side, within [0, size).
void Widen(int from, int to, int block, int size, int& alignedFrom, int& alignedTo, int& sourceFrom,
           int& sourceTo) {
  alignedFrom = from / block * block;
  alignedTo = std::min(size, (to + block - 1) / block * block);
  sourceFrom = std::max(0, alignedFrom - block);
  sourceTo = std::min(size, alignedTo + block);
}
}  // namespace

Crop PlanCrop(const QRect& wanted, const QSize& picture, Subsampling subsampling) {
  const QRect inside = wanted.intersected(QRect(QPoint(0, 0), picture));
  if (inside.isEmpty()) return {};
  const QSize block = McuSize(subsampling);
  int ax0, ax1, sx0, sx1, ay0, ay1, sy0, sy1;
  Widen(inside.left(), inside.right() + 1, block.width(), picture.width(), ax0, ax1, sx0, sx1);
  Widen(inside.top(), inside.bottom() + 1, block.height(), picture.height(), ay0, ay1, sy0, sy1);
  return {QRect(sx0, sy0, sx1 - sx0, sy1 - sy0), QRect(ax0, ay0, ax1 - ax0, ay1 - ay0)};
}

namespace {

// ---- the compact encoder's crop ----
// Its blocks are not coded independently of their neighbours, but each depends only on
// the pixels a bounded distance around it: the region's quantised coefficients, given
// the pixels that reach them, are the whole encode's. Written with the encode's tables
// and decoded, they give its pixels; the Huffman code does not matter to them.

struct CoefficientJob {
  int width = 0, height = 0;
  Subsampling subsampling = Subsampling::S420;
  const compact::QuantTables* tables = nullptr;
  const std::vector<compact::ComponentBlocks>* blocks = nullptr;
  libjpeg::Output dest;
  libjpeg::Errors err;
};

int RoundUp(int value, int step) { return (value + step - 1) / step * step; }

// Writes the blocks as a baseline JPEG of width × height with the default Huffman
// tables (the quickest to write). In libjpeg's guarded frame: no C++ object with a
// destructor lives here.
bool WriteCoefficients(jpeg_compress_struct& cinfo, CoefficientJob& job) {
  job.dest.Attach(cinfo);
  cinfo.image_width = static_cast<JDIMENSION>(job.width);
  cinfo.image_height = static_cast<JDIMENSION>(job.height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_YCbCr;
  jpeg_set_defaults(&cinfo);
  cinfo.comp_info[0].h_samp_factor = job.subsampling == Subsampling::S444 ? 1 : 2;
  cinfo.comp_info[0].v_samp_factor = job.subsampling == Subsampling::S420 ? 2 : 1;
  for (int t = 0; t < 2; ++t) {
    unsigned int table[DCTSIZE2];
    for (int i = 0; i < DCTSIZE2; ++i) table[i] = job.tables->table[t][i];
    jpeg_add_quant_table(&cinfo, t, table, 100, FALSE);  // as they are, 16-bit ones too
  }
  const int hmax = cinfo.comp_info[0].h_samp_factor, vmax = cinfo.comp_info[0].v_samp_factor;
  jvirt_barray_ptr arrays[3];
  for (int c = 0; c < 3; ++c) {
    const jpeg_component_info& comp = cinfo.comp_info[c];
    const int wide = ((job.width * comp.h_samp_factor + hmax - 1) / hmax + 7) / 8;
    const int high = ((job.height * comp.v_samp_factor + vmax - 1) / vmax + 7) / 8;
    const compact::ComponentBlocks& part = (*job.blocks)[static_cast<size_t>(c)];
    if (part.columns != wide || part.rows != high) ERREXIT(&cinfo, JERR_BAD_DCTSIZE);
    arrays[c] = cinfo.mem->request_virt_barray(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE, TRUE,
                                               static_cast<JDIMENSION>(RoundUp(wide, comp.h_samp_factor)),
                                               static_cast<JDIMENSION>(RoundUp(high, comp.v_samp_factor)),
                                               static_cast<JDIMENSION>(comp.v_samp_factor));
  }
  cinfo.mem->realize_virt_arrays(reinterpret_cast<j_common_ptr>(&cinfo));
  for (int c = 0; c < 3; ++c) {
    const compact::ComponentBlocks& part = (*job.blocks)[static_cast<size_t>(c)];
    for (int y = 0; y < part.rows; ++y) {
      JBLOCKARRAY row = cinfo.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&cinfo), arrays[c],
                                                      static_cast<JDIMENSION>(y), 1, TRUE);
      static_assert(sizeof(JCOEF) == sizeof(int16_t), "a block is 64 16-bit coefficients on both sides");
      std::memcpy(row[0][0], part.coefficients.data() + static_cast<size_t>(y) * part.columns * DCTSIZE2,
                  static_cast<size_t>(part.columns) * sizeof(JBLOCK));
    }
  }
  jpeg_write_coefficients(&cinfo, arrays);
  jpeg_finish_compress(&cinfo);
  return true;
}

// The analyses of the regions the viewport quantised last, so that a slider step only
// quantises them again: only the latest picture's, and only so many bytes of them.
class RegionAnalyses {
 public:
  struct Key {
    qint64 picture = 0;  // QImage::cacheKey: changes with every write to the pixels
    int width = 0, height = 0;
    compact::Rect mcus;
    Subsampling subsampling = Subsampling::S420;
    bool operator==(const Key& o) const {
      return picture == o.picture && width == o.width && height == o.height && mcus.x == o.mcus.x &&
             mcus.y == o.mcus.y && mcus.width == o.mcus.width && mcus.height == o.mcus.height &&
             subsampling == o.subsampling;
    }
  };
  static constexpr size_t kMaxBytes = size_t(96) << 20;

  std::shared_ptr<const compact::RegionAnalysis> Find(const Key& key) {
    const std::lock_guard<std::mutex> lock(lock_);
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
      if (it->key == key) {
        entries_.splice(entries_.begin(), entries_, it);  // the most recent first
        return it->analysis;
      }
    return nullptr;
  }

  void Keep(const Key& key, std::shared_ptr<const compact::RegionAnalysis> analysis) {
    if (analysis->Bytes() > kMaxBytes) return;
    const std::lock_guard<std::mutex> lock(lock_);
    entries_.remove_if([&](const Entry& e) { return e.key.picture != key.picture || e.key == key; });
    entries_.push_front({key, std::move(analysis)});
    size_t bytes = 0;
    for (auto it = entries_.begin(); it != entries_.end();) {
      bytes += it->analysis->Bytes();
      it = bytes > kMaxBytes && it != entries_.begin() ? entries_.erase(it) : std::next(it);
    }
  }

 private:
  struct Entry {
    Key key;
    std::shared_ptr<const compact::RegionAnalysis> analysis;
  };
  std::mutex lock_;
  std::list<Entry> entries_;
};

RegionAnalyses& Analyses() {
  static RegionAnalyses* analyses = new RegionAnalyses;  // never destroyed: a band may run at exit
  return *analyses;
}

// Analyses the region of MCUs from the pixels its blocks reach, given as B, G, R rows:
// in place when the picture has them. Throws Cancelled once cancel is set.
std::shared_ptr<const compact::RegionAnalysis> AnalyseCropRegion(const QImage& picture,
                                                                 const compact::Options& settings,
                                                                 compact::Rect mcus,
                                                                 const std::atomic<bool>* cancel) {
  const compact::Rect need =
      compact::RegionSource(picture.width(), picture.height(), compact::PixelFormat::BGR, settings, mcus);
  const CompactPicture part(picture, need);
  const compact::Pixels& pixels = part.pixels;
  std::shared_ptr<const compact::RegionAnalysis> analysis =
      compact::AnalyseRegion(pixels, settings, mcus, cancel);
  if (!analysis) throw Cancelled{};
  return analysis;
}

QImage PreviewCompactCrop(const QImage& picture, const Crop& crop, const Options& options, Watch* watch) {
  if (picture.width() > JPEG_MAX_DIMENSION || picture.height() > JPEG_MAX_DIMENSION)
    throw EJPEG(JERR_IMAGE_TOO_BIG);
  compact::Options settings = CompactSettings(options);
  settings.threads = 1;  // the viewport runs its bands on every core already
  constexpr compact::PixelFormat kFormat = compact::PixelFormat::BGR;
  const int mcuWidth = compact::McuWidth(settings, kFormat),
            mcuHeight = compact::McuHeight(settings, kFormat);
  const QRect& s = crop.source;
  const compact::Rect mcus{s.left() / mcuWidth, s.top() / mcuHeight, (s.width() + mcuWidth - 1) / mcuWidth,
                           (s.height() + mcuHeight - 1) / mcuHeight};
  const std::atomic<bool>* cancel = watch ? &watch->cancel : nullptr;
  const compact::QuantTables tables = compact::Tables(settings);
  const RegionAnalyses::Key key{picture.cacheKey(), picture.width(), picture.height(), mcus,
                                options.subsampling};
  std::optional<std::vector<compact::ComponentBlocks>> blocks;
  std::shared_ptr<const compact::RegionAnalysis> analysis = Analyses().Find(key);

  try {
    if (!analysis) {
      analysis = AnalyseCropRegion(picture, settings, mcus, cancel);
      Analyses().Keep(key, analysis);
    }
    blocks = compact::QuantiseRegion(*analysis, settings, cancel);
  } catch (...) {
    RethrowCompactFailure();
  }
  if (!blocks) throw Cancelled{};

  CoefficientJob job;
  job.width = s.width();
  job.height = s.height();
  job.subsampling = options.subsampling;
  job.tables = &tables;
  job.blocks = &*blocks;
  if (!libjpeg::Run(job, job.err, WriteCoefficients)) throw EJPEG(job.err.code);
  const std::vector<uint8_t> bytes = job.dest.Take();
  return Decode(bytes.data(), bytes.size(), watch);
}

}  // namespace

QImage PreviewCrop(const QImage& picture, const Crop& crop, const Options& options, Watch* watch) {
  if (crop.source.isEmpty()) return {};
  if (options.encoder == Encoder::Compact) return PreviewCompactCrop(picture, crop, options, watch);
  QImage part;
  if (picture.format() == QImage::Format_BGR888) {
    // The rows of the picture as they are, without a copy.
    const QRect& s = crop.source;
    part = QImage(picture.constScanLine(s.top()) + 3 * s.left(), s.width(), s.height(),
                  picture.bytesPerLine(), QImage::Format_BGR888);
  } else {
    part = picture.copy(crop.source);
  }
  const std::vector<uint8_t> bytes = Encode(part, options, watch);
  return Decode(bytes.data(), bytes.size(), watch);
}

}  // namespace jpegcodec
