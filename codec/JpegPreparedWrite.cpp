// SPDX-License-Identifier: GPL-3.0-or-later
// The library's side of jpegcodec::Prepared: its default tables, and its entropy
// coder fed with coefficients quantised here, each in libjpeg's guarded frame; failures
// leave as C++ exceptions.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "Exceptions.h"
#include "JpegPreparedImpl.h"
#include "JpegSettings.h"
#include "LibJpeg.h"

namespace jpegcodec {

namespace {

static_assert(sizeof(JCOEF) == sizeof(int16_t), "quantised blocks are written as 16-bit coefficients");

void CodeLengths(const JHUFF_TBL* table, uint8_t* lengths, int symbols) {
  int k = 0;
  for (int length = 1; length <= 16; ++length)
    for (int i = 0; i < table->bits[length]; ++i, ++k)
      if (table->huffval[k] < symbols) lengths[table->huffval[k]] = static_cast<uint8_t>(length);
}

struct TablesJob {
  const Options* options;
  LibraryTables* tables;
  libjpeg::Errors err;
};

bool ReadTables(jpeg_compress_struct& cinfo, TablesJob& job) {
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
  return true;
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
  const StandardPicture* picture = nullptr;
  int quality = 0;
  ComponentAccess access[3];
  AccessMethod libraryAccess = nullptr;
  libjpeg::Output dest;
  libjpeg::Errors err;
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

bool Write(jpeg_compress_struct& cinfo, WriteJob& job) {
  cinfo.client_data = &job;
  job.dest.Attach(cinfo);
  const StandardPicture& picture = *job.picture;
  ConfigureCompressor(cinfo, picture.width, picture.height, picture.options, job.quality);
  job.libraryAccess = cinfo.mem->access_virt_barray;
  cinfo.mem->access_virt_barray = AccessBlocks;
  jvirt_barray_ptr arrays[3];
  for (int c = 0; c < 3; ++c) arrays[c] = reinterpret_cast<jvirt_barray_ptr>(&job.access[c]);
  jpeg_write_coefficients(&cinfo, arrays);
  WriteMarkers(cinfo, picture.options);
  jpeg_finish_compress(&cinfo);
  return true;
}

}  // namespace

void ReadLibraryTables(const Options& options, int width, int height, LibraryTables& tables) {
  if (width > JPEG_MAX_DIMENSION || height > JPEG_MAX_DIMENSION) throw EJPEG(JERR_IMAGE_TOO_BIG);
  TablesJob job;
  job.options = &options;
  job.tables = &tables;
  if (!libjpeg::Run(job, job.err, ReadTables)) throw EJPEG(job.err.code);
}

int64_t WritePrepared(const StandardPicture& picture, int quality, std::vector<uint8_t>* keep) {
  auto job = std::make_unique<WriteJob>();
  job->picture = &picture;
  job->quality = quality;
  job->dest.keep = keep != nullptr;
  std::vector<JCOEF> buffers[3];
  for (int c = 0; c < 3; ++c) {
    const PreparedPlane& plane = picture.planes[c];
    buffers[c].resize(size_t(plane.v) * plane.blocksWide * DCTSIZE2);
    job->access[c].plane = &plane;
    job->access[c].divisors = &picture.divisors[quality][plane.table];
    job->access[c].buffer = reinterpret_cast<JBLOCK*>(buffers[c].data());
  }
  if (!libjpeg::Run(*job, job->err, Write)) throw EJPEG(job->err.code);
  const int64_t size = job->dest.Size();
  if (keep) *keep = job->dest.Take();
  return size;
}

}  // namespace jpegcodec
