// SPDX-License-Identifier: GPL-3.0-or-later
// The library's side of jpegcodec::Prepared: its default tables, and its entropy
// coder fed with coefficients quantised here. libjpeg's setjmp/longjmp stays in the
// C-style functions of this file; failures leave as C++ exceptions.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include "Exceptions.h"
#include "JpegPreparedImpl.h"
#include "JpegSettings.h"

namespace jpegcodec {

namespace {

static_assert(sizeof(JCOEF) == sizeof(int16_t), "quantised blocks are written as 16-bit coefficients");

void CodeLengths(const JHUFF_TBL* table, uint8_t* lengths, int symbols) {
  int k = 0;
  for (int length = 1; length <= 16; ++length)
    for (int i = 0; i < table->bits[length]; ++i, ++k)
      if (table->huffval[k] < symbols) lengths[table->huffval[k]] = static_cast<uint8_t>(length);
}

// Runs body(cinfo, job) on a fresh compressor. A library error jumps back here: the
// body keeps no C++ object with a destructor in its frame.
template <class Job>
bool Guarded(Job& job, void (*body)(jpeg_compress_struct&, Job&)) {
  jpeg_compress_struct cinfo;
  ErrorManager err;
  InitErrors(err);
  cinfo.err = &err.pub;
  if (setjmp(err.jump)) {
    job.code = err.pub.msg_code;
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  body(cinfo, job);
  jpeg_destroy_compress(&cinfo);
  return true;
}

struct TablesJob {
  const Options* options;
  LibraryTables* tables;
  int code = 0;
};

void ReadTables(jpeg_compress_struct& cinfo, TablesJob& job) {
  ConfigureCompressor(cinfo, 8, 8, *job.options, 50);
  LibraryTables& tables = *job.tables;
  tables.haveHuffman = true;
  for (int t = 0; t < 2; ++t) {
    if (!cinfo.dc_huff_tbl_ptrs[t] || !cinfo.ac_huff_tbl_ptrs[t]) {
      tables.haveHuffman = false;
      continue;
    }
    CodeLengths(cinfo.dc_huff_tbl_ptrs[t], tables.dcLength[t], 16);
    CodeLengths(cinfo.ac_huff_tbl_ptrs[t], tables.acLength[t], 256);
  }
  for (int c = 0; c < 3; ++c) {
    tables.h[c] = cinfo.comp_info[c].h_samp_factor;
    tables.v[c] = cinfo.comp_info[c].v_samp_factor;
    tables.table[c] = cinfo.comp_info[c].quant_tbl_no;
  }
  // The tables exactly as the writer sets them, chroma offset included.
  for (int quality = 1; quality <= 100; ++quality) {
    ConfigureCompressor(cinfo, 8, 8, *job.options, quality);
    for (int t = 0; t < 2; ++t)
      for (int i = 0; i < 64; ++i) tables.quant[quality][t][i] = cinfo.quant_tbl_ptrs[t]->quantval[i];
  }
}

// ---- writing ----

// A component's coefficients as the library's coefficient controller asks for them:
// one band of block rows at a time, quantised on demand into a small buffer.
struct ComponentAccess {
  const PreparedPlane* plane = nullptr;
  const jpegtransform::Divisors* divisors = nullptr;
  JBLOCK* buffer = nullptr;  // v rows of blocksWide blocks
  JBLOCKROW rows[MAX_SAMP_FACTOR] = {};
};

using AccessMethod = JBLOCKARRAY (*)(j_common_ptr, jvirt_barray_ptr, JDIMENSION, JDIMENSION, boolean);

struct WriteJob {
  const Prepared::Impl* impl = nullptr;
  int quality = 0;
  ComponentAccess access[3];
  AccessMethod libraryAccess = nullptr;
  OutputBuffer dest;
  int code = 0;
};

// Stands in for the memory manager's block-array access: the arrays handed to
// jpeg_write_coefficients are ours, so the library reads our quantised rows.
JBLOCKARRAY AccessBlocks(j_common_ptr cinfo, jvirt_barray_ptr array, JDIMENSION startRow, JDIMENSION count,
                         boolean writable) {
  auto* job = static_cast<WriteJob*>(cinfo->client_data);
  for (ComponentAccess& access : job->access) {
    if (array != reinterpret_cast<jvirt_barray_ptr>(&access)) continue;
    const PreparedPlane& plane = *access.plane;
    if (count > static_cast<JDIMENSION>(plane.v)) ERREXIT(cinfo, JERR_BAD_VIRTUAL_ACCESS);
    for (JDIMENSION k = 0; k < count; ++k) {
      JBLOCK* row = access.buffer + size_t(k) * plane.blocksWide;
      const int blockRow = static_cast<int>(startRow + k);
      // Rows below the picture are never read: the library codes dummy blocks there.
      if (blockRow < plane.blocksHigh)
        for (int b = 0; b < plane.blocksWide; ++b)
          jpegtransform::Quantize(plane.Block(blockRow, b), *access.divisors, row[b]);
      access.rows[k] = row;
    }
    return access.rows;
  }
  return job->libraryAccess(cinfo, array, startRow, count, writable);
}

void Write(jpeg_compress_struct& cinfo, WriteJob& job) {
  cinfo.client_data = &job;
  job.dest.Attach(cinfo);
  const Prepared::Impl& impl = *job.impl;
  ConfigureCompressor(cinfo, impl.width, impl.height, impl.options, job.quality);
  job.libraryAccess = cinfo.mem->access_virt_barray;
  cinfo.mem->access_virt_barray = AccessBlocks;
  jvirt_barray_ptr arrays[3];
  for (int c = 0; c < 3; ++c) arrays[c] = reinterpret_cast<jvirt_barray_ptr>(&job.access[c]);
  jpeg_write_coefficients(&cinfo, arrays);
  WriteMarkers(cinfo, impl.options);
  jpeg_finish_compress(&cinfo);
}

}  // namespace

void ReadLibraryTables(const Options& options, int width, int height, LibraryTables& tables) {
  if (width > JPEG_MAX_DIMENSION || height > JPEG_MAX_DIMENSION) throw EJPEG(JERR_IMAGE_TOO_BIG);
  TablesJob job;
  job.options = &options;
  job.tables = &tables;
  if (!Guarded(job, ReadTables)) throw EJPEG(job.code);
}

int64_t WritePrepared(const Prepared::Impl& impl, int quality, std::vector<uint8_t>* keep) {
  auto job = std::make_unique<WriteJob>();
  job->impl = &impl;
  job->quality = quality;
  job->dest.keep = keep != nullptr;
  std::vector<JCOEF> buffers[3];
  for (int c = 0; c < 3; ++c) {
    const PreparedPlane& plane = impl.planes[c];
    buffers[c].resize(size_t(plane.v) * plane.blocksWide * DCTSIZE2);
    job->access[c].plane = &plane;
    job->access[c].divisors = &impl.divisors[quality][plane.table];
    job->access[c].buffer = reinterpret_cast<JBLOCK*>(buffers[c].data());
  }
  const bool written = Guarded(*job, Write);
  const std::unique_ptr<unsigned char, decltype(&std::free)> buffer(job->dest.data, &std::free);
  if (!written) throw EJPEG(job->code);
  const int64_t size = job->dest.Size();
  if (keep) keep->assign(buffer.get(), buffer.get() + size);
  return size;
}

}  // namespace jpegcodec
