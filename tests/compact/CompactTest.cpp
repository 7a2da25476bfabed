// SPDX-License-Identifier: GPL-3.0-or-later
// The compact encoder: its JPEGs decode without a warning, its bytes do not depend on
// the threads, its one-pass baseline write is libjpeg's two-pass one, a region's
// coefficients are the whole encode's, a picture prepared once writes the whole
// encode's bytes at every quality, and a cancel gives nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>
// clang-format off
#include <jpeglib.h>
// clang-format on

#include "Analysis.h"
#include "CertainSymbols.h"
#include "Plan.h"
#include "Tables.h"
#include "Compact.h"
#include "Lanes.h"
#include "Prepared.h"
#include "ReferenceTools.h"
#include "Writer.h"

namespace {

using compact::PixelFormat;
using compact::Subsampling;

// A picture with flat parts, edges, fine texture and colour everywhere.
struct Picture {
  int width, height;
  PixelFormat format;
  std::vector<uint8_t> data;

  Picture(int w, int h, PixelFormat f) : width(w), height(h), format(f) {
    const int bytes = f == PixelFormat::Grey ? 1 : 3;
    data.resize(static_cast<size_t>(w) * h * bytes);
    uint32_t noise = 12345;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < bytes; ++c) {
          noise = noise * 1103515245 + 12345;
          const int edge = ((x / 13 + y / 7) % 2) * 90;
          const int texture = x > w / 2 ? static_cast<int>(noise >> 26) : 0;
          data[(static_cast<size_t>(y) * w + x) * bytes + c] =
              static_cast<uint8_t>((edge + texture + x * (c + 1) + y * (3 - c)) & 255);
        }
  }
  compact::Pixels Whole() const {
    compact::Pixels p;
    p.data = data.data();
    p.stride = static_cast<ptrdiff_t>(width) * (format == PixelFormat::Grey ? 1 : 3);
    p.format = format;
    p.width = width;
    p.height = height;
    return p;
  }
};

std::vector<uint8_t> EncodeOrFail(const Picture& picture, const compact::Options& options) {
  std::optional<std::vector<uint8_t>> bytes = compact::Encode(picture.Whole(), options);
  if (!bytes) throw std::runtime_error("no bytes");
  return *bytes;
}

struct Reader {
  jpeg_error_mgr pub;
  jmp_buf jump;
  int warnings = 0;
};

// Reads the JPEG's quantised coefficients (natural order, component by component,
// row by row of blocks); counts the library's warnings. False on a fatal error.
bool ReadCoefficients(const std::vector<uint8_t>& jpeg, std::vector<std::vector<int16_t>>& planes,
                      std::vector<int>& blocksWide, int& warnings) {
  jpeg_decompress_struct cinfo;
  Reader err;
  jpeg_std_error(&err.pub);
  err.pub.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<Reader*>(c->err)->jump, 1); };
  err.pub.emit_message = [](j_common_ptr c, int level) {
    if (level < 0) ++reinterpret_cast<Reader*>(c->err)->warnings;
  };
  cinfo.err = &err.pub;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&cinfo, TRUE);
  jvirt_barray_ptr* arrays = jpeg_read_coefficients(&cinfo);
  planes.assign(cinfo.num_components, {});
  blocksWide.assign(cinfo.num_components, 0);
  for (int c = 0; c < cinfo.num_components; ++c) {
    const jpeg_component_info& comp = cinfo.comp_info[c];
    blocksWide[c] = static_cast<int>(comp.width_in_blocks);
    for (JDIMENSION y = 0; y < comp.height_in_blocks; ++y) {
      JBLOCKARRAY row = cinfo.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&cinfo), arrays[c], y, 1, FALSE);
      for (JDIMENSION x = 0; x < comp.width_in_blocks; ++x) planes[c].insert(planes[c].end(), row[0][x], row[0][x] + 64);
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  warnings = err.warnings;
  return true;
}

struct DecodeCase {
  int width, height;
  PixelFormat format;
  Subsampling subsampling;
  bool progressive;
  int quality, chromaOffset;
};

std::string CaseName(const testing::TestParamInfo<DecodeCase>& info) {
  const DecodeCase& c = info.param;
  const char* layout[] = {"s420", "s422", "s444"};
  return std::to_string(c.width) + "x" + std::to_string(c.height) +
         (c.format == PixelFormat::Grey ? "_grey_" : "_colour_") + layout[static_cast<int>(c.subsampling)] +
         (c.progressive ? "_progressive_q" : "_baseline_q") + std::to_string(c.quality) + "_chroma" +
         std::to_string(std::clamp(c.quality + c.chromaOffset, 1, 100));
}

class CompactDecodes : public testing::TestWithParam<DecodeCase> {};

TEST_P(CompactDecodes, WithoutAWarningInTheLibraryAndDjpeg) {
  const DecodeCase& c = GetParam();
  compact::Options options;
  options.quality = c.quality;
  options.subsampling = c.subsampling;
  options.progressive = c.progressive;
  options.chromaOffset = c.chromaOffset;
  const std::vector<uint8_t> jpeg = EncodeOrFail(Picture(c.width, c.height, c.format), options);
  std::vector<std::vector<int16_t>> planes;
  std::vector<int> wide;
  int warnings = -1;
  ASSERT_TRUE(ReadCoefficients(jpeg, planes, wide, warnings));
  EXPECT_EQ(warnings, 0);
  EXPECT_EQ(planes.size(), c.format == PixelFormat::Grey ? 1u : 3u);
  EXPECT_TRUE(DjpegAccepts(jpeg));
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, CompactDecodes,
    testing::Values(DecodeCase{1, 1, PixelFormat::RGB, Subsampling::S420, false, 85, 0},
                    DecodeCase{1, 1, PixelFormat::Grey, Subsampling::S420, true, 85, 0},
                    DecodeCase{1, 37, PixelFormat::BGR, Subsampling::S422, true, 50, 0},
                    DecodeCase{41, 1, PixelFormat::RGB, Subsampling::S420, true, 98, -20},
                    DecodeCase{17, 9, PixelFormat::RGB, Subsampling::S420, false, 1, 0},
                    DecodeCase{17, 9, PixelFormat::BGR, Subsampling::S444, true, 100, 0},
                    DecodeCase{17, 9, PixelFormat::Grey, Subsampling::S444, false, 30, 0},
                    DecodeCase{130, 97, PixelFormat::RGB, Subsampling::S422, false, 75, 50},
                    DecodeCase{130, 97, PixelFormat::RGB, Subsampling::S420, true, 20, -50},
                    DecodeCase{130, 97, PixelFormat::Grey, Subsampling::S420, true, 90, 0}),
    CaseName);

TEST(Compact, SameBytesOnAnyNumberOfThreads) {
  const Picture picture(301, 259, PixelFormat::RGB);
  for (bool progressive : {false, true}) {
    compact::Options options;
    options.quality = 80;
    options.progressive = progressive;
    options.threads = 1;
    const std::vector<uint8_t> one = EncodeOrFail(picture, options);
    for (int threads : {2, 3, 7}) {
      options.threads = threads;
      EXPECT_EQ(EncodeOrFail(picture, options), one) << threads << " threads, progressive " << progressive;
    }
    // A crew the caller passes runs the work instead of threads of the encoder's own;
    // this one runs its workers one after the other.
    int crews = 0;
    options.crew = [&crews](int threads, const std::function<void(int)>& body) {
      ++crews;
      for (int worker = threads - 1; worker >= 0; --worker) body(worker);
    };
    EXPECT_EQ(EncodeOrFail(picture, options), one) << "a crew, progressive " << progressive;
    EXPECT_EQ(compact::Prepared(picture.Whole(), options).Encode(80), one) << "progressive " << progressive;
    EXPECT_GE(crews, 2);
  }
}

// The same bytes on every machine: the plain versions of the vector passes give what
// the wide ones give, for every pass the options reach (colour conversion both ways
// and grey, box and sharp chroma, masking, the trellis, the certain symbols of a
// bounded size).
TEST(Compact, SameBytesWithoutTheWideVectorCode) {
  if (!lanes::Wide()) GTEST_SKIP() << "this processor runs the plain versions only";
  struct Case {
    PixelFormat format;
    Subsampling subsampling;
    bool progressive, sharpChroma;
    int quality;
  };
  const Case cases[] = {{PixelFormat::RGB, Subsampling::S420, false, false, 80},
                        {PixelFormat::BGR, Subsampling::S422, true, true, 95},
                        {PixelFormat::RGB, Subsampling::S444, false, false, 30},
                        {PixelFormat::Grey, Subsampling::S420, true, false, 60}};
  for (const Case& c : cases) {
    const Picture picture(203, 141, c.format);
    compact::Options options;
    options.quality = c.quality;
    options.subsampling = c.subsampling;
    options.progressive = c.progressive;
    options.techniques.sharpChroma = c.sharpChroma;
    const auto encodeAll = [&] {
      const compact::Prepared prepared(picture.Whole(), options);
      const int64_t size = prepared.Size(c.quality);
      // One thread: beyond the limit, the bound depends on the order bands finish in.
      return std::make_tuple(EncodeOrFail(picture, options), prepared.Encode(c.quality),
                             prepared.Size(c.quality, size / 2, 1));
    };
    const auto wide = encodeAll();
    lanes::testing::ForcePlain(true);
    const auto plain = encodeAll();
    lanes::testing::ForcePlain(false);
    EXPECT_EQ(std::get<0>(plain), std::get<0>(wide)) << "quality " << c.quality;
    EXPECT_EQ(std::get<1>(plain), std::get<1>(wide)) << "quality " << c.quality;
    EXPECT_EQ(std::get<2>(plain), std::get<2>(wide)) << "quality " << c.quality;
  }
}

// An encode takes over the blocks' store an earlier one of the same geometry left:
// nothing of that one may show, whatever came in between.
TEST(Compact, SameBytesAfterOtherEncodes) {
  const Picture picture(264, 263, PixelFormat::RGB), other(264, 263, PixelFormat::BGR);
  compact::Options options;
  options.quality = 85;
  const std::vector<uint8_t> first = EncodeOrFail(picture, options);
  EncodeOrFail(other, options);
  std::atomic<bool> cancel{true};
  EXPECT_FALSE(compact::Encode(other.Whole(), options, &cancel));
  compact::Options wider = options;
  wider.subsampling = Subsampling::S422;
  EncodeOrFail(other, wider);
  EncodeOrFail(Picture(31, 17, PixelFormat::Grey), options);
  EncodeOrFail(other, options);
  EXPECT_EQ(EncodeOrFail(picture, options), first);
}

// A baseline encode counts its Huffman symbols band by band and writes in one pass; a
// wrong count would give tables without a code for some symbol. The bytes must be those
// of libjpeg counting for itself: over several bands, with MCUs reaching past the
// picture's blocks (widths and heights not a multiple of the MCU), greyscale too.
TEST(Compact, OnePassBaselineIsLibjpegsTwoPassWrite) {
  struct Case {
    int width, height;
    PixelFormat format;
    Subsampling subsampling;
    int quality;
  };
  for (const Case& c : {Case{264, 263, PixelFormat::RGB, Subsampling::S420, 85},
                        Case{264, 263, PixelFormat::BGR, Subsampling::S422, 98},
                        Case{17, 9, PixelFormat::RGB, Subsampling::S444, 30},
                        Case{1, 1, PixelFormat::RGB, Subsampling::S420, 50},
                        Case{100, 150, PixelFormat::Grey, Subsampling::S420, 95}}) {
    const Picture picture(c.width, c.height, c.format);
    compact::Options options;
    options.quality = c.quality;
    options.subsampling = c.subsampling;
    const compact::Plan plan = compact::MakePlan(picture.Whole(), options);
    const compact::Geometry& g = plan.geometry;
    compact::CoefficientStore store(g);
    ASSERT_TRUE(compact::QuantiseMcus(plan, picture.Whole(), compact::Rect{0, 0, g.mcuColumns, g.mcuRows}, store,
                                      nullptr));
    EXPECT_EQ(EncodeOrFail(picture, options), store.Write(plan, false, 0, {}))
        << c.width << "x" << c.height << " quality " << c.quality;
  }
}

// Crops holding only what RegionSource asks for give the whole encode's coefficients,
// for every layout of blocks, with rectangles inside and touching every edge.
TEST(Compact, RegionCoefficientsAreTheWholeEncodes) {
  struct Layout {
    PixelFormat format;
    Subsampling subsampling;
  };
  for (const Layout layout : {Layout{PixelFormat::RGB, Subsampling::S420}, Layout{PixelFormat::BGR, Subsampling::S422},
                              Layout{PixelFormat::RGB, Subsampling::S444}, Layout{PixelFormat::Grey, Subsampling::S420}}) {
    const Picture picture(83, 61, layout.format);
    compact::Options options;
    options.quality = 70;
    options.subsampling = layout.subsampling;
    std::vector<std::vector<int16_t>> whole;
    std::vector<int> wide;
    int warnings = 0;
    ASSERT_TRUE(ReadCoefficients(EncodeOrFail(picture, options), whole, wide, warnings));
    const int mcuW = compact::McuWidth(options, layout.format), mcuH = compact::McuHeight(options, layout.format);
    const int columns = (83 + mcuW - 1) / mcuW, rows = (61 + mcuH - 1) / mcuH;
    for (const compact::Rect mcus : {compact::Rect{1, 1, 2, 1}, compact::Rect{0, 0, 1, 1},
                                     compact::Rect{columns - 2, rows - 1, 2, 1}, compact::Rect{0, 0, columns, rows}}) {
      const compact::Rect source = compact::RegionSource(83, 61, layout.format, options, mcus);
      const int bytes = layout.format == PixelFormat::Grey ? 1 : 3;
      std::vector<uint8_t> crop;
      for (int y = source.y; y < source.y + source.height; ++y) {
        const uint8_t* row = picture.data.data() + (static_cast<size_t>(y) * 83 + source.x) * bytes;
        crop.insert(crop.end(), row, row + source.width * bytes);
      }
      compact::Pixels pixels = picture.Whole();
      pixels.data = crop.data();
      pixels.stride = source.width * bytes;
      pixels.left = source.x;
      pixels.top = source.y;
      pixels.heldWidth = source.width;
      pixels.heldHeight = source.height;
      std::optional<std::vector<compact::ComponentBlocks>> region = compact::QuantiseRegion(pixels, options, mcus);
      ASSERT_TRUE(region);
      ASSERT_EQ(region->size(), whole.size());
      for (size_t c = 0; c < whole.size(); ++c) {
        const compact::ComponentBlocks& part = (*region)[c];
        ASSERT_GT(part.columns * part.rows, 0);
        for (int y = 0; y < part.rows; ++y)
          for (int x = 0; x < part.columns; ++x) {
            const int16_t* mine = part.coefficients.data() + (static_cast<size_t>(y) * part.columns + x) * 64;
            const int16_t* theirs = whole[c].data() + (static_cast<size_t>(part.y0 + y) * wide[c] + part.x0 + x) * 64;
            ASSERT_TRUE(std::equal(mine, mine + 64, theirs))
                << "component " << c << " block " << part.x0 + x << "," << part.y0 + y << " of MCUs " << mcus.x << ","
                << mcus.y << " " << mcus.width << "x" << mcus.height;
          }
      }
    }
    // A crop that lacks the margin is refused, not quantised from wrong pixels.
    compact::Pixels narrow = picture.Whole();
    narrow.heldWidth = mcuW;
    EXPECT_THROW(compact::QuantiseRegion(narrow, options, compact::Rect{0, 0, 1, 1}), std::invalid_argument);
  }
}

// The analysis kept once and quantised per quality must give the whole encode's bytes:
// partial MCUs at odd sizes, tiles of a wide picture, every layout, the chroma offset,
// progressive scans, markers, and both quantisers.
TEST(Compact, PreparedWritesTheWholeEncodesBytesAtEveryQuality) {
  struct Case {
    int width, height;
    PixelFormat format;
    Subsampling subsampling;
    bool progressive;
    int chromaOffset;
    bool trellis;
  };
  const compact::Marker comment{JPEG_COM, {'h', 'i'}};
  for (const Case& c : {Case{35, 39, PixelFormat::RGB, Subsampling::S420, false, 0, true},
                        Case{1, 1, PixelFormat::BGR, Subsampling::S420, true, 0, true},
                        Case{17, 9, PixelFormat::Grey, Subsampling::S444, false, 0, true},
                        Case{17, 9, PixelFormat::Grey, Subsampling::S420, true, 0, true},
                        Case{9, 33, PixelFormat::RGB, Subsampling::S422, false, -20, true},
                        Case{41, 30, PixelFormat::BGR, Subsampling::S444, true, 15, true},
                        Case{600, 20, PixelFormat::RGB, Subsampling::S420, false, 0, true},
                        Case{35, 39, PixelFormat::RGB, Subsampling::S420, false, 0, false}}) {
    const Picture picture(c.width, c.height, c.format);
    compact::Options options;
    options.subsampling = c.subsampling;
    options.progressive = c.progressive;
    options.chromaOffset = c.chromaOffset;
    options.techniques.trellis = c.trellis;
    options.markers = {comment};
    options.threads = 3;
    const compact::Prepared prepared(picture.Whole(), options);
    for (int quality : {1, 40, 83, 100}) {
      options.quality = quality;
      const std::vector<uint8_t> whole = EncodeOrFail(picture, options);
      EXPECT_EQ(prepared.Encode(quality), whole) << c.width << "x" << c.height << " quality " << quality;
      EXPECT_EQ(prepared.Size(quality), static_cast<int64_t>(whole.size())) << c.width << "x" << c.height;
    }
  }
}

// Beyond a limit the size may be a bound: above the limit and never above the JPEG's
// size, or the search would rule out a quality that fits. Within it, exact.
TEST(Compact, PreparedSizeWithinALimitIsExactAndBeyondItABound) {
  // Several bands of MCU rows; every layout, grey (one table) and progressive.
  struct Case {
    PixelFormat format;
    Subsampling subsampling;
    bool progressive;
  };
  for (const Case& c : {Case{PixelFormat::RGB, Subsampling::S420, false}, Case{PixelFormat::RGB, Subsampling::S422, false},
                        Case{PixelFormat::RGB, Subsampling::S444, false},
                        Case{PixelFormat::Grey, Subsampling::S420, false}, Case{PixelFormat::RGB, Subsampling::S420, true}}) {
    SCOPED_TRACE(testing::Message() << "format " << static_cast<int>(c.format) << ", subsampling "
                                    << static_cast<int>(c.subsampling) << ", progressive " << c.progressive);
    const Picture picture(300, 290, c.format);
    compact::Options options;
    options.subsampling = c.subsampling;
    options.progressive = c.progressive;
    const compact::Prepared prepared(picture.Whole(), options);
    for (int quality : {30, 95}) {
      const int64_t size = prepared.Size(quality);
      // Densely just below the size, where the bound comes from all the symbols or
      // from the tables they make.
      std::vector<int64_t> limits = {size, size + 1, size - 1, size / 2, size / 5, 0};
      for (int64_t below = size / 100; below < size / 8; below += size / 50) limits.push_back(size - below);
      for (const int64_t limit : limits)
        for (int threads : {1, 3}) {
          const int64_t bounded = prepared.Size(quality, limit, threads);
          if (limit >= size) {
            EXPECT_EQ(bounded, size) << "quality " << quality << " limit " << limit << " threads " << threads;
          } else {
            EXPECT_GT(bounded, limit) << "quality " << quality << " limit " << limit << " threads " << threads;
            EXPECT_LE(bounded, size) << "quality " << quality << " limit " << limit << " threads " << threads;
          }
        }
      // A baseline JPEG far beyond the limit is given up early, not coded whole.
      if (!c.progressive) {
        EXPECT_LT(prepared.Size(quality, size / 5), size / 2) << "quality " << quality;
      }
    }
  }
}

// The certain symbols must never claim one or an extra bit the trellis does not code, or a
// bounded size could rule out a quality that fits. Blocks drawn at random, most levels
// close to where the trellis hesitates, over qualities, masks and both tables.
TEST(Compact, CertainSymbolsAreOnlyWhatTheTrellisCodes) {
  const Picture picture(16, 16, PixelFormat::RGB);
  uint64_t state = 88172645463325252ull;
  auto next = [&state] {  // xorshift: the same blocks on every run
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<double>(state >> 11) / 9007199254740992.0;
  };
  long claimed = 0, coded = 0;
  for (int quality : {20, 60, 83, 95, 100}) {
    compact::Options options;
    options.quality = quality;
    const compact::Plan plan = compact::MakePlan(picture.Whole(), options);
    for (int block = 0; block < 40000; ++block) {
      const int component = block % 3 == 2 ? 1 : 0;
      const double busy = 0.3 + 20 * next() * next();  // levels mostly small, some large
      float coefficients[64];
      for (int i = 0; i < 64; ++i) {
        const double level = next() < 0.3 ? 0 : -std::log(1 - next()) * busy;
        coefficients[i] = static_cast<float>((next() < 0.5 ? -level : level) * plan.divisors[component][i]);
      }
      const float mask = static_cast<float>(0.6 + 0.9 * next());
      compact::AcCounts real;
      compact::CertainSymbols floor;
      int16_t levels[64];
      compact::QuantiseBlock(plan, component, coefficients, mask, levels, &real);
      // Every other block in zigzag order, as a prepared picture keeps them.
      float zigzag[64];
      for (int k = 0; k < 64; ++k) zigzag[k] = coefficients[compact::kZigzag[k]];
      const int16_t dc =
          block % 2 ? compact::AddCertainSymbols(plan, component, zigzag, mask, floor, compact::Order::Zigzag)
                    : compact::AddCertainSymbols(plan, component, coefficients, mask, floor);
      ASSERT_EQ(dc, levels[0]);
      // Its symbols are among the block's; the symbols it leaves out code at least a bit
      // and their extra bits each, at least what the floor says of them.
      long leftOut = 0;
      for (int t = 0; t < 2; ++t)
        for (int symbol = 0; symbol < 256; ++symbol) {
          ASSERT_LE(floor.symbol[t][symbol], real.symbol[t][symbol])
              << "quality " << quality << " block " << block << " symbol " << symbol;
          leftOut += (real.symbol[t][symbol] - floor.symbol[t][symbol]) * (1 + (symbol & 15));
          claimed += floor.symbol[t][symbol];
          coded += real.symbol[t][symbol];
        }
      ASSERT_LE(floor.extraBits, leftOut) << "quality " << quality << " block " << block;
    }
  }
  // And it is worth having: most symbols are proved.
  EXPECT_GT(claimed, coded / 2);
}

TEST(Compact, PreparedAnalysisStopsAtItsCheckpoint) {
  const Picture picture(200, 120, PixelFormat::RGB);
  struct Stop {};
  EXPECT_THROW(compact::Prepared(picture.Whole(), compact::Options{}, [] { throw Stop{}; }), Stop);
  compact::Options badOffset;
  badOffset.chromaOffset = -51;
  EXPECT_THROW(compact::Prepared(picture.Whole(), badOffset), std::invalid_argument);
}

TEST(Compact, CancelledGivesNothing) {
  const Picture picture(200, 120, PixelFormat::RGB);
  std::atomic<bool> cancel{true};
  EXPECT_FALSE(compact::Encode(picture.Whole(), compact::Options{}, &cancel));
  EXPECT_FALSE(compact::QuantiseRegion(picture.Whole(), compact::Options{}, compact::Rect{0, 0, 2, 2}, &cancel));
}

TEST(Compact, RefusesWhatAJpegCannotBe) {
  const Picture picture(16, 16, PixelFormat::RGB);
  compact::Options badQuality;
  badQuality.quality = 0;
  compact::Options badOffset;
  badOffset.chromaOffset = 51;
  EXPECT_THROW(compact::Encode(picture.Whole(), badQuality), std::invalid_argument);
  EXPECT_THROW(compact::Encode(picture.Whole(), badOffset), std::invalid_argument);
  compact::Pixels huge = picture.Whole();
  huge.width = 70000;
  huge.stride = 70000 * 3;
  EXPECT_THROW(compact::Encode(huge, {}), std::invalid_argument);
  compact::Pixels empty = picture.Whole();
  empty.height = 0;
  EXPECT_THROW(compact::Encode(empty, {}), std::invalid_argument);
}

}  // namespace
