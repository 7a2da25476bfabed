// SPDX-License-Identifier: GPL-3.0-or-later
#include "JpegCodec.h"

#include <algorithm>
#include <stdexcept>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <memory>

#include "BgrRows.h"
#include "CompactSettings.h"
#include "DecodeTarget.h"
#include "Exceptions.h"
#include "JpegSettings.h"
#include "LibJpeg.h"

namespace jpegcodec {

namespace {

// libjpeg goes on past damaged data with a warning; these are the warnings that say the
// picture decoded is not the whole one. Bytes between markers (which sound camera files
// often have) and unusual headers are not damage.
Damage DamageOfWarning(int code) {
  switch (code) {
    case JWRN_JPEG_EOF:
      return Damage::EndsEarly;
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
    case JWRN_BOGUS_PROGRESSION:
      return Damage::Corrupt;
    default:
      return Damage::None;
  }
}

// A decoder's errors, which also note the first warning that means damage.
struct DecodeErrors : libjpeg::Errors {
  Damage damage = Damage::None;
  DecodeErrors() {
    warned = [](libjpeg::Errors& errors, int code) {
      auto& self = static_cast<DecodeErrors&>(errors);
      // The first damage stays: a bad Huffman code followed by an early end of data remains
      // Corrupt. A harmless warning maps to None and leaves the place open for a later one.
      if (self.damage == Damage::None) self.damage = DamageOfWarning(code);
    };
  }
};

}  // namespace

ErrorKind KindOfError(int code) {
  switch (code) {
    case JERR_NO_SOI:
      return ErrorKind::NotJpeg;
    case JERR_INPUT_EMPTY:
    case JERR_INPUT_EOF:
    case JERR_NO_IMAGE:
      return ErrorKind::EndsEarly;
    case JERR_IMAGE_TOO_BIG:
    case JERR_WIDTH_OVERFLOW:
      return ErrorKind::TooLarge;
    case JERR_OUT_OF_MEMORY:
      return ErrorKind::NoMemory;
    case JERR_NOTIMPL:
    case JERR_NOT_COMPILED:
    case JERR_ARITH_NOTIMPL:
    case JERR_CONVERSION_NOTIMPL:
      return ErrorKind::Other;
    default:
      // Any code not listed above reads as corrupt data, so a library error with another meaning
      // needs its own case.
      return ErrorKind::Corrupt;
  }
}

namespace {

// ---- encoding ----

struct EncodeJob {
  const QImage* image;
  const Options* options;
  libjpeg::Output dest;
  libjpeg::Errors err;
  const BgrRows* rows = nullptr;
  unsigned char* row = nullptr;  // scratch for rows that need translating
  Watch* watch = nullptr;
  bool cancelled = false;
};

// Relaxed order is enough: the flag guards no other data, and a request missed at one row is seen
// at a later one.
bool CancelRequested(const Watch* watch) { return watch && watch->cancel.load(std::memory_order_relaxed); }

void CountRow(Watch* watch) {
  if (watch) watch->rows.fetch_add(1, std::memory_order_relaxed);
}

// In libjpeg's guarded frame: no C++ object with a destructor lives here.
bool RunEncode(jpeg_compress_struct& cinfo, EncodeJob& job) {
  job.dest.Attach(cinfo);
  const Options& options = *job.options;
  ConfigureCompressor(cinfo, job.image->width(), job.image->height(), options, options.quality);
  jpeg_start_compress(&cinfo, TRUE);
  // libjpeg takes extra markers only between jpeg_start_compress, which writes the JFIF header,
  // and the first scanline.
  WriteMarkers(cinfo, options);
  while (cinfo.next_scanline < cinfo.image_height) {
    if (CancelRequested(job.watch)) {
      job.cancelled = true;
      return false;
    }
    const int y = static_cast<int>(cinfo.next_scanline);
    // The cast only satisfies libjpeg's non-const row type; the compressor reads the row and does
    // not write to it.
    JSAMPROW row = const_cast<JSAMPROW>(job.rows->Row(y, job.row));
    jpeg_write_scanlines(&cinfo, &row, 1);
    CountRow(job.watch);
  }
  jpeg_finish_compress(&cinfo);
  return true;
}

// ---- decoding ----

struct DecodeJob : DecodeTarget {
  const uint8_t* data;
  size_t size;
  unsigned char* row = nullptr;  // CMYK scratch row, malloc'ed
  std::vector<uint8_t>* inks = nullptr;  // when given, a CMYK JPEG's rows as decoded
  bool adobe = false;
  Watch* watch = nullptr;
  bool cancelled = false;
  DecodeErrors err;
};

// Every block a Huffman-coded scan holds costs at least one bit, so a header that
// claims more blocks than eight a byte is a lie; refusing it spares the allocation of
// a picture its bytes could never fill. Arithmetic coding has no such floor.
bool BlocksFitBytes(const jpeg_decompress_struct& cinfo, size_t size) {
  // For 1000 bytes, 8007 blocks pass (8007 / 8 = 1000) and 8008 are refused. Dividing the blocks,
  // instead of multiplying the size by 8, cannot overflow.
  if (cinfo.arith_code) return true;
  unsigned long long blocks = 0;
  for (int i = 0; i < cinfo.num_components; ++i)
    blocks += static_cast<unsigned long long>(cinfo.comp_info[i].width_in_blocks) *
              cinfo.comp_info[i].height_in_blocks;
  return blocks / 8 <= size;
}

bool SetGreyPalette(DecodeJob& job, JSAMPARRAY colormap, int colours) {
  // The table may allocate, and no C++ exception may travel through the guarded frame, so it
  // becomes a failure here. No libjpeg call is made while the list lives, so no error jump can
  // skip its destructor.
  try {
    QList<QRgb> table;
    table.reserve(colours);
    for (int i = 0; i < colours; ++i) {
      int v = colormap[0][i];
      table.push_back(qRgb(v, v, v));
    }
    job.image.setColorTable(table);
  } catch (...) {
    job.failure = Failure::NoMemory;
    return false;
  }
  return true;
}

// Adobe CMYK JPEGs store inverted ink values.
void CmykRowToBgr(const unsigned char* cmyk, unsigned char* bgr, int width) {
  for (int x = 0; x < width; ++x) {
    const int c = cmyk[4 * x], m = cmyk[4 * x + 1], y = cmyk[4 * x + 2], k = cmyk[4 * x + 3];
    // Inverted inks are amounts of light, so yellow times black gives blue directly, likewise
    // magenta green and cyan red. Adding 127 rounds to nearest: 100 * 130 = 13000 gives 13127 /
    // 255 = 51, where plain division would give 50.
    bgr[3 * x] = static_cast<unsigned char>((y * k + 127) / 255);
    bgr[3 * x + 1] = static_cast<unsigned char>((m * k + 127) / 255);
    bgr[3 * x + 2] = static_cast<unsigned char>((c * k + 127) / 255);
  }
}

// In libjpeg's guarded frame: no C++ object with a destructor lives here.
bool RunDecode(jpeg_decompress_struct& cinfo, DecodeJob& job) {
  jpeg_mem_src(&cinfo, job.data, static_cast<unsigned long>(job.size));
  jpeg_read_header(&cinfo, TRUE);
  // Must follow jpeg_read_header, which fills in the block counts, and precede Allocate, which
  // would reserve the claimed picture.
  if (!BlocksFitBytes(cinfo, job.size)) {
    job.width = cinfo.image_width;
    job.height = cinfo.image_height;
    job.failure = Failure::TooLarge;
    return false;
  }
  cinfo.scale_num = 1;
  cinfo.scale_denom = 1;
  cinfo.do_block_smoothing = TRUE;
  cinfo.buffered_image = FALSE;
  const bool grey = cinfo.num_components == 1;
  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  if (grey) {
    cinfo.quantize_colors = TRUE;
    cinfo.desired_number_of_colors = 236;
  } else if (cmyk) {
    // libjpeg turns YCCK into CMYK itself, so both kinds arrive as four bytes a pixel.
    cinfo.out_color_space = JCS_CMYK;
  } else {
    cinfo.out_color_space = JCS_EXT_BGR;
  }
  if (!job.Allocate(cinfo.image_width, cinfo.image_height,
                    grey ? QImage::Format_Indexed8 : QImage::Format_BGR888))
    return false;
  jpeg_start_decompress(&cinfo);
  // The colour map exists only once decompression has started; the rows read below hold indexes
  // into it.
  if (grey && !SetGreyPalette(job, cinfo.colormap, cinfo.actual_number_of_colors)) return false;
  if (cmyk) {
    // Plain malloc, since a library error jumps out of this function without running destructors.
    // Decode and DecodeInks free the row after the guarded run, whatever its outcome.
    job.row = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(cinfo.output_width) * 4));
    job.adobe = cinfo.saw_Adobe_marker;
    try {
      if (job.inks) job.inks->resize(size_t(cinfo.output_width) * 4 * cinfo.output_height);
    } catch (const std::bad_alloc&) {
      // Clearing the pointer lets the one check below report both failed allocations, and keeps
      // the caller from freeing the row twice.
      std::free(job.row);
      job.row = nullptr;
    }
    if (!job.row) {
      job.failure = Failure::NoMemory;
      return false;
    }
  }
  while (cinfo.output_scanline < cinfo.output_height) {
    if (CancelRequested(job.watch)) {
      job.cancelled = true;
      return false;
    }
    uchar* target = job.image.scanLine(static_cast<int>(cinfo.output_scanline));
    // Grey and BGR rows are decoded straight into the image; only CMYK needs the wider scratch
    // row, converted afterwards.
    JSAMPROW row = cmyk ? job.row : target;
    if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) break;
    // output_scanline has already moved on by one here, hence the - 1: after the first row it is 1
    // and the copy goes to offset 0.
    if (cmyk && job.inks)
      std::memcpy(job.inks->data() + size_t(cinfo.output_scanline - 1) * cinfo.output_width * 4, job.row,
                  size_t(cinfo.output_width) * 4);
    if (cmyk) CmykRowToBgr(job.row, target, static_cast<int>(cinfo.output_width));
    CountRow(job.watch);
  }
  jpeg_finish_decompress(&cinfo);
  return true;
}

// Decodes in the guarded frame; after a library error, a library failure.
bool DecodeGuarded(DecodeJob& job) {
  if (libjpeg::Run(job, job.err, RunDecode)) return true;
  // Without a library code, RunDecode stopped by itself, and the failure or cancel it recorded
  // must stand.
  if (job.err.code) job.failure = Failure::Library;
  return false;
}

}  // namespace

std::vector<uint8_t> Encode(const QImage& image, int quality) {
  Options options;
  options.quality = quality;
  return Encode(image, options);
}

std::vector<uint8_t> Encode(const QImage& image, const Options& options) {
  return Encode(image, options, nullptr);
}

int ChromaQuality(const Options& options) {
  // Quality 90 with offset 20 gives 100, and quality 10 with offset -50 gives 1.
  return std::clamp(options.quality + options.chromaOffset, 1, 100);
}

std::vector<uint8_t> Encode(const QImage& image, const Options& options, Watch* watch) {
  if (image.isNull() || image.width() <= 0 || image.height() <= 0) return {};
  if (options.encoder == Encoder::Compact) return EncodeCompact(image, options, watch);
  EncodeJob job;
  job.image = &image;
  job.options = &options;
  job.watch = watch;
  // The row reader and its buffer live here, outside the guarded frame, so they are released
  // normally even when a library error cuts RunEncode short.
  const BgrRows rows(image);
  job.rows = &rows;
  std::vector<unsigned char> row;
  if (rows.Translates()) {
    row.resize(static_cast<size_t>(image.width()) * 3);
    job.row = row.data();
  }
  if (!libjpeg::Run(job, job.err, RunEncode)) {
    // Asked first, because a cancelled run ends without a library error code to report.
    if (job.cancelled) throw Cancelled{};
    throw EJPEG(job.err.code);
  }
  return job.dest.Take();
}

QImage Decode(const uint8_t* data, size_t size) { return Decode(data, size, nullptr); }

QImage Decode(const uint8_t* data, size_t size, Watch* watch, Damage* damage) {
  DecodeJob job;
  job.data = data;
  job.size = size;
  job.watch = watch;
  const bool ok = DecodeGuarded(job);
  // Freed before any of the throws below; the pointer is null unless a CMYK row was allocated, and
  // freeing null does nothing.
  std::free(job.row);
  // Warnings count when the picture was completed or the library gave up; after a cancel or a
  // refused allocation the damage reads None.
  const Damage seen = ok || job.err.code ? job.err.damage : Damage::None;
  if (damage) *damage = seen;
  if (ok) return std::move(job.image);
  if (job.cancelled) throw Cancelled{};
  job.ThrowAllocationFailure();
  throw EJPEG(job.err.code, seen == Damage::EndsEarly);
}

std::vector<uint8_t> DecodeInks(const uint8_t* data, size_t size, bool* adobe) {
  std::vector<uint8_t> inks;
  DecodeJob job;
  job.data = data;
  job.size = size;
  job.inks = &inks;
  // Runs the whole decode, picture included, and keeps just the inks. Other kinds of JPEG never
  // reach the CMYK branch, so inks stays empty and adobe false.
  const bool ok = DecodeGuarded(job);
  std::free(job.row);
  if (!ok) {
    job.ThrowAllocationFailure();
    throw EJPEG(job.err.code, job.err.code && job.err.damage == Damage::EndsEarly);
  }
  if (adobe) *adobe = job.adobe;
  return inks;
}

// Uses the quality passed in and not options.quality, so a caller can try another quality with the
// same options. Must run before jpeg_start_compress.
void ConfigureCompressor(jpeg_compress_struct& cinfo, int width, int height, const Options& options,
                         int quality) {
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 3;
  // Set before jpeg_set_defaults, which chooses the JPEG's own colour space and the 2×2 luma
  // sampling from it.
  cinfo.in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  const int chroma = std::clamp(quality + options.chromaOffset, 1, 100);
  // An offset lost to the clamp, such as +10 at quality 100, needs no second table.
  if (chroma != quality) {
    // The chroma table as libjpeg scales it for its own quality, as cjpeg's
    // -quality Q,Q+D does; the luma table stays that of the luma quality.
    jpeg_set_quality(&cinfo, chroma, TRUE);
    // Copied by value, because the next jpeg_set_quality overwrites both tables in place. Slot 1
    // is then replaced by the copy, at scale 100, which leaves the values as they are.
    const JQUANT_TBL chromaTable = *cinfo.quant_tbl_ptrs[1];
    jpeg_set_quality(&cinfo, quality, TRUE);
    unsigned int basic[DCTSIZE2];
    for (int i = 0; i < DCTSIZE2; ++i) basic[i] = chromaTable.quantval[i];
    jpeg_add_quant_table(&cinfo, 1, basic, 100, TRUE);
  }
  // Luma's sampling factors decide the chroma subsampling (chroma stays at 1×1).
  if (options.subsampling != Subsampling::S420) {
    cinfo.comp_info[0].h_samp_factor = options.subsampling == Subsampling::S422 ? 2 : 1;
    cinfo.comp_info[0].v_samp_factor = 1;
  }
  if (options.progressive) jpeg_simple_progression(&cinfo);
  // Optimised tables need statistics of the whole picture, so much of the coding happens in
  // jpeg_finish_compress, after RunEncode's last look at the watch.
  if (options.optimize || options.progressive) cinfo.optimize_coding = TRUE;
}

void WriteMarkers(jpeg_compress_struct& cinfo, const Options& options) {
  // A raw pointer, not a shared_ptr copy, whose destructor an error jump would skip; the options
  // keep the markers alive.
  const Markers* markers = options.markers.get();
  if (!markers) return;
  if (MarkerFits(markers->exif, kMaxMarkerPayload))
    jpeg_write_marker(&cinfo, JPEG_APP0 + 1, markers->exif.data(),
                      static_cast<unsigned>(markers->exif.size()));
  if (MarkerFits(markers->icc, kMaxIccProfile))
    jpeg_write_icc_profile(&cinfo, markers->icc.data(), static_cast<unsigned>(markers->icc.size()));
  // Shares APP1 with Exif; readers tell the two apart by the prefix at the start of each payload.
  if (MarkerFits(markers->xmp, kMaxMarkerPayload))
    jpeg_write_marker(&cinfo, JPEG_APP0 + 1, markers->xmp.data(), static_cast<unsigned>(markers->xmp.size()));
}

}  // namespace jpegcodec
