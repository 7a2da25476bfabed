// SPDX-License-Identifier: GPL-3.0-or-later
#include "Writer.h"

#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>

#include "LibJpeg.h"

// libjpeg's own builder of optimal Huffman tables (exported, though not in its public
// header): the tables of a one-pass write are then exactly those of its two-pass one.
extern "C" void jpeg_gen_optimal_table(j_compress_ptr cinfo, JHUFF_TBL* htbl, long freq[]);

namespace compact {

namespace {

using libjpeg::Errors;

// A library failure as the encoder reports it: memory running out as std::bad_alloc,
// the rest as std::runtime_error.
[[noreturn]] void Fail(const Errors& err) {
  if (err.code == JERR_OUT_OF_MEMORY) throw std::bad_alloc();
  throw std::runtime_error(std::string("JPEG library: ") + err.message);
}

struct LengthsJob {
  int table;
  uint8_t* lengths;
  Errors err;
};

bool ReadLengths(jpeg_compress_struct& cinfo, LengthsJob& job) {
  cinfo.in_color_space = JCS_RGB;
  cinfo.input_components = 3;
  jpeg_set_defaults(&cinfo);
  const JHUFF_TBL* table = cinfo.ac_huff_tbl_ptrs[job.table];
  std::memset(job.lengths, 0, 256);
  int k = 0;
  for (int length = 1; length <= 16; ++length)
    for (int n = 0; n < table->bits[length]; ++n) job.lengths[table->huffval[k++]] = static_cast<uint8_t>(length);
  return true;
}

// Scan scripts a progressive encode chooses among; simple progression is tried too.
#define SCAN(n, a, b, c, ss, se) {n, {a, b, c, 0}, ss, se, 0, 0}
const jpeg_scan_info kColourScripts[][6] = {
    {SCAN(3, 0, 1, 2, 0, 0), SCAN(1, 0, 0, 0, 1, 63), SCAN(1, 1, 0, 0, 1, 63), SCAN(1, 2, 0, 0, 1, 63)},
    {SCAN(3, 0, 1, 2, 0, 0), SCAN(1, 0, 0, 0, 1, 5), SCAN(1, 1, 0, 0, 1, 63), SCAN(1, 2, 0, 0, 1, 63),
     SCAN(1, 0, 0, 0, 6, 63)},
    {SCAN(3, 0, 1, 2, 0, 0), SCAN(1, 0, 0, 0, 1, 2), SCAN(1, 0, 0, 0, 3, 9), SCAN(1, 1, 0, 0, 1, 63),
     SCAN(1, 2, 0, 0, 1, 63), SCAN(1, 0, 0, 0, 10, 63)}};
const int kColourScans[] = {4, 5, 6};
const jpeg_scan_info kGreyScripts[][4] = {
    {SCAN(1, 0, 0, 0, 0, 0), SCAN(1, 0, 0, 0, 1, 63)},
    {SCAN(1, 0, 0, 0, 0, 0), SCAN(1, 0, 0, 0, 1, 5), SCAN(1, 0, 0, 0, 6, 63)},
    {SCAN(1, 0, 0, 0, 0, 0), SCAN(1, 0, 0, 0, 1, 2), SCAN(1, 0, 0, 0, 3, 9), SCAN(1, 0, 0, 0, 10, 63)}};
const int kGreyScans[] = {2, 3, 4};
#undef SCAN
constexpr int kScripts = 1 + sizeof(kGreyScans) / sizeof(kGreyScans[0]);

}  // namespace

struct CoefficientStore::Impl {
  jpeg_compress_struct holder;  // owns the arrays; never writes
  Errors err;
  bool created = false;
  int components = 0;
  int columns[3] = {}, rows[3] = {};  // blocks of each array
  jvirt_barray_ptr arrays[3] = {};
  JBLOCKARRAY blockRows[3] = {};

  ~Impl() {
    if (created) jpeg_destroy_compress(&holder);
  }
  bool Fits(const Geometry& g) const {
    if (g.components != components) return false;
    for (int c = 0; c < components; ++c)
      if (columns[c] != g.mcuColumns * g.h[c] || rows[c] != g.mcuRows * g.v[c]) return false;
    return true;
  }
};

namespace {

// The same for rows of blocks, over each run of rows that lie one after another.
void PreferLargeRowPages(JBLOCKARRAY rows, int count, size_t rowBytes) {
  int first = 0;
  for (int y = 1; y <= count; ++y) {
    if (y < count && reinterpret_cast<uint8_t*>(rows[y]) == reinterpret_cast<uint8_t*>(rows[y - 1]) + rowBytes)
      continue;
    libjpeg::PreferLargePages(rows[first], (y - first) * rowBytes);
    first = y;
  }
}

struct AllocateJob {
  CoefficientStore::Impl* impl;
  const Geometry* geometry;
};

bool Allocate(AllocateJob& job) {
  CoefficientStore::Impl& impl = *job.impl;
  const Geometry& g = *job.geometry;
  jpeg_create_compress(&impl.holder);
  impl.created = true;
  impl.components = g.components;
  for (int c = 0; c < g.components; ++c) {
    impl.columns[c] = g.mcuColumns * g.h[c];
    impl.rows[c] = g.mcuRows * g.v[c];
    const auto rows = static_cast<JDIMENSION>(impl.rows[c]);
    impl.arrays[c] = impl.holder.mem->request_virt_barray(reinterpret_cast<j_common_ptr>(&impl.holder), JPOOL_IMAGE,
                                                          FALSE, static_cast<JDIMENSION>(impl.columns[c]), rows, rows);
  }
  impl.holder.mem->realize_virt_arrays(reinterpret_cast<j_common_ptr>(&impl.holder));
  for (int c = 0; c < g.components; ++c) {
    impl.blockRows[c] = impl.holder.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&impl.holder),
                                                            impl.arrays[c], 0, static_cast<JDIMENSION>(impl.rows[c]),
                                                            TRUE);
    PreferLargeRowPages(impl.blockRows[c], impl.rows[c], sizeof(JBLOCK) * impl.columns[c]);
  }
  return true;
}

struct WriteJob {
  const Plan* plan;
  const CoefficientStore::Impl* store;
  bool progressive;
  int script;
  const std::vector<Marker>* markers;
  const SymbolCounts* counts;
  libjpeg::Output out;
  Errors err;
};

// Bits the symbols counted take with this table, their extra bits included.
double CodedBits(const JHUFF_TBL& table, const long* counts, bool dc) {
  double bits = 0;
  int k = 0;
  for (int length = 1; length <= 16; ++length)
    for (int n = 0; n < table.bits[length]; ++n, ++k) {
      const int symbol = table.huffval[k];
      bits += static_cast<double>(counts[symbol]) * (length + (dc ? symbol : symbol & 15));
    }
  return bits;
}

// Builds the optimal tables of a baseline scan's counts as cinfo's DC and AC tables
// 0 .. tables - 1, libjpeg's two-pass way, and gives the bits the scan takes with them.
double OptimalTables(jpeg_compress_struct& cinfo, const SymbolCounts& counts, int tables) {
  double bits = 0;
  for (int t = 0; t < tables; ++t) {
    long dc[257], ac[257];  // the builder changes what it is given
    std::memcpy(dc, counts.dc[t], sizeof dc);
    std::memcpy(ac, counts.ac[t], sizeof ac);
    jpeg_gen_optimal_table(&cinfo, cinfo.dc_huff_tbl_ptrs[t], dc);
    jpeg_gen_optimal_table(&cinfo, cinfo.ac_huff_tbl_ptrs[t], ac);
    bits += CodedBits(*cinfo.dc_huff_tbl_ptrs[t], counts.dc[t], true) +
            CodedBits(*cinfo.ac_huff_tbl_ptrs[t], counts.ac[t], false);
  }
  return bits;
}

// The bytes the markers take in the file.
size_t MarkerBytes(const std::vector<Marker>& markers) {
  size_t bytes = 0;
  for (const Marker& marker : markers) bytes += marker.payload.size() + 4;
  return bytes;
}

bool WriteBlocks(jpeg_compress_struct& cinfo, WriteJob& job) {
  job.out.Attach(cinfo);
  const Geometry& g = job.plan->geometry;
  cinfo.image_width = static_cast<JDIMENSION>(g.width);
  cinfo.image_height = static_cast<JDIMENSION>(g.height);
  cinfo.input_components = g.components;
  cinfo.in_color_space = g.components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&cinfo);
  for (int c = 0; c < g.components; ++c) {
    cinfo.comp_info[c].h_samp_factor = g.h[c];
    cinfo.comp_info[c].v_samp_factor = g.v[c];
  }
  for (int t = 0; t < (g.components == 1 ? 1 : 2); ++t) {
    if (!cinfo.quant_tbl_ptrs[t]) cinfo.quant_tbl_ptrs[t] = jpeg_alloc_quant_table(reinterpret_cast<j_common_ptr>(&cinfo));
    for (int i = 0; i < DCTSIZE2; ++i) cinfo.quant_tbl_ptrs[t]->quantval[i] = job.plan->tables.table[t][i];
    cinfo.quant_tbl_ptrs[t]->sent_table = FALSE;
  }
  cinfo.optimize_coding = TRUE;
  if (job.counts && !job.progressive) {
    cinfo.optimize_coding = FALSE;
    const double bits = OptimalTables(cinfo, *job.counts, g.components == 1 ? 1 : 2);
    // Room for the scan as counted, a little byte stuffing, the headers and markers.
    job.out.expected = static_cast<size_t>(bits / 8 * 1.01) + MarkerBytes(*job.markers) + (size_t(1) << 16);
  }
  if (job.progressive) {
    if (job.script == 0) {
      jpeg_simple_progression(&cinfo);
    } else if (g.components == 1) {
      cinfo.scan_info = kGreyScripts[job.script - 1];
      cinfo.num_scans = kGreyScans[job.script - 1];
    } else {
      cinfo.scan_info = kColourScripts[job.script - 1];
      cinfo.num_scans = kColourScans[job.script - 1];
    }
  }
  jpeg_write_coefficients(&cinfo, const_cast<jvirt_barray_ptr*>(job.store->arrays));
  for (const Marker& marker : *job.markers)
    jpeg_write_marker(&cinfo, marker.code, marker.payload.data(), static_cast<unsigned>(marker.payload.size()));
  jpeg_finish_compress(&cinfo);
  return true;
}

}  // namespace

void StandardAcLengths(int table, uint8_t lengths[256]) {
  LengthsJob job{table, lengths, {}};
  if (!libjpeg::Run(job, job.err, ReadLengths)) Fail(job.err);
}

namespace {

struct LeastJob {
  const SymbolCounts* counts;
  int tables;
  double bits = 0;
  Errors err;
};

bool Least(jpeg_compress_struct& cinfo, LeastJob& job) {
  cinfo.in_color_space = JCS_RGB;  // defaults that hold tables for luma and chroma
  cinfo.input_components = 3;
  jpeg_set_defaults(&cinfo);
  job.bits = OptimalTables(cinfo, *job.counts, job.tables);
  return true;
}

}  // namespace

int64_t LeastCodedBytes(const SymbolCounts& counts, int components, const std::vector<Marker>& markers) {
  LeastJob job{&counts, components == 1 ? 1 : 2, 0, {}};
  if (!libjpeg::Run(job, job.err, Least)) Fail(job.err);
  return static_cast<int64_t>(job.bits) / 8 + static_cast<int64_t>(MarkerBytes(markers));
}

namespace {
// The store of the last encode to finish, kept for the next one of the same geometry:
// a picture encoded again (each slider step, each quality a search tries) then writes
// its blocks into memory the system need not find and clear again. Every block inside
// the picture is written before it is read; libjpeg reads none beyond.
std::mutex spareLock;
std::unique_ptr<CoefficientStore::Impl> spare;
}  // namespace

CoefficientStore::CoefficientStore(const Geometry& geometry) {
  {
    std::lock_guard<std::mutex> lock(spareLock);
    impl_ = std::move(spare);
  }
  if (impl_ && impl_->Fits(geometry)) return;
  impl_ = std::make_unique<Impl>();  // frees a spare that does not fit first
  libjpeg::Init(impl_->err);
  impl_->holder.err = &impl_->err.pub;
  AllocateJob job{impl_.get(), &geometry};
  if (!libjpeg::Guarded(job, impl_->err, Allocate)) Fail(impl_->err);
}

CoefficientStore::~CoefficientStore() {
  std::unique_ptr<Impl> replaced;  // freed outside the lock
  std::lock_guard<std::mutex> lock(spareLock);
  replaced = std::move(spare);
  spare = std::move(impl_);
}

int16_t* CoefficientStore::Block(int component, int x, int y) { return impl_->blockRows[component][y][x]; }

int CoefficientStore::ScriptCount() { return kScripts; }

void CoefficientStore::Count(const Geometry& g, int mcuRow, int rows, SymbolCounts& counts) {
  CountDc(g, mcuRow, rows, [this](int c, int x, int y) { return impl_->blockRows[c][y][x][0]; }, counts);
}

SymbolCounts SymbolCounts::Merge(const std::vector<SymbolCounts>& bands, const std::vector<AcCounts>& ac,
                                 int components) {
  SymbolCounts total;
  for (const AcCounts& part : ac)
    for (int t = 0; t < 2; ++t)
      for (int s = 0; s < 257; ++s) total.ac[t][s] += part.symbol[t][s];
  for (size_t b = 0; b < bands.size(); ++b) {
    const SymbolCounts& band = bands[b];
    for (int t = 0; t < 2; ++t)
      for (int s = 0; s < 257; ++s) {
        total.dc[t][s] += band.dc[t][s];
        total.ac[t][s] += band.ac[t][s];
      }
    for (int c = 0; c < components; ++c)
      ++total.dc[c == 0 ? 0 : 1][SizeCategory(band.firstDc[c] - (b ? bands[b - 1].lastDc[c] : 0))];
  }
  return total;
}

std::vector<uint8_t> CoefficientStore::Write(const Plan& plan, bool progressive, int script,
                                             const std::vector<Marker>& markers, const SymbolCounts* counts) {
  for (const Marker& marker : markers)
    if (marker.payload.size() > 65533) throw std::invalid_argument("a marker is longer than a JPEG marker can be");
  WriteJob job{&plan, impl_.get(), progressive, script, &markers, counts, {}, {}};
  job.out.expected = size_t(1) << 12;
  if (!libjpeg::Run(job, job.err, WriteBlocks)) Fail(job.err);
  return job.out.Take();
}

}  // namespace compact
