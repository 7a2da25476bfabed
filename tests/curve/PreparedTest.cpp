// SPDX-License-Identifier: GPL-3.0-or-later
// The prepared encoder behind the curve and the search: the same bytes as the
// encoder for every option, and a size floor that no higher quality goes below.
#include <gtest/gtest.h>

#include <algorithm>

#include "CurveFixtures.h"
#include "Exceptions.h"
#include "JpegPrepared.h"
#include "Lanes.h"

namespace {
using jpegcodec::Encoder;
using jpegcodec::Options;
using jpegcodec::Subsampling;

std::vector<Options> OptionTable() {
  std::vector<Options> table = {MakeOptions(Subsampling::S420), MakeOptions(Subsampling::S422),
                                MakeOptions(Subsampling::S444), MakeOptions(Subsampling::S420, true),
                                MakeOptions(Subsampling::S420, false, true),
                                MakeOptions(Subsampling::S422, true),
                                // The chroma table follows its own quality, coarser or finer.
                                With(MakeOptions(Subsampling::S420), Encoder::Standard, -30),
                                With(MakeOptions(Subsampling::S444, true), Encoder::Standard, 25),
                                // The compact encoder's own analysis, quantised per quality.
                                With(MakeOptions(Subsampling::S420), Encoder::Compact),
                                With(MakeOptions(Subsampling::S422), Encoder::Compact, 20),
                                With(MakeOptions(Subsampling::S444, true), Encoder::Compact, -10)};
  Options marked = MakeOptions(Subsampling::S444, false, true);
  auto markers = std::make_shared<jpegcodec::Markers>();
  const std::string exif = std::string("Exif\0\0", 6) + "MM";
  markers->exif.assign(exif.begin(), exif.end());
  markers->icc.assign(70000, 0x5A);  // two APP2 markers
  const std::string xmp = std::string("http://ns.adobe.com/xap/1.0/\0", 29) + "<x/>";
  markers->xmp.assign(xmp.begin(), xmp.end());
  marked.markers = markers;
  table.push_back(marked);
  table.push_back(With(marked, Encoder::Compact));
  return table;
}
}  // namespace

TEST(Prepared, WritesTheEncodersBytesForEveryOptionSizeAndQuality) {
  // Odd sizes leave partial blocks and partial MCUs at the right and bottom edges.
  const std::pair<int, int> sizes[] = {{35, 39}, {1, 1}, {17, 9}, {64, 48}, {9, 33}};
  for (const Options& options : OptionTable()) {
    for (auto [w, h] : sizes) {
      const QImage picture = PhotoPiece(w, h);
      const jpegcodec::Prepared prepared(picture, options);
      for (int quality : {1, 2, 27, 50, 90, 100}) {
        Options at = options;
        at.quality = quality;
        const std::vector<uint8_t> expected = jpegcodec::Encode(picture, at);
        EXPECT_EQ(prepared.Encode(quality), expected) << Describe(options) << " " << w << "x" << h << " q" << quality;
        EXPECT_EQ(prepared.Size(quality), int64_t(expected.size())) << Describe(options) << " q" << quality;
      }
    }
  }
}

// The prepared encoders' colour conversion, downsampling, transform and quantiser run
// plain or wide: the same bytes either way, on every machine.
TEST(Prepared, SameBytesWithoutTheWideVectorCode) {
  if (!lanes::Wide()) GTEST_SKIP() << "this processor runs the plain versions only";
  const QImage picture = PhotoPiece(83, 61);
  for (const Options& options : OptionTable()) {
    const auto encode = [&] {
      const jpegcodec::Prepared prepared(picture, options);
      std::vector<std::vector<uint8_t>> bytes;
      for (int quality : {5, 50, 97}) bytes.push_back(prepared.Encode(quality));
      return bytes;
    };
    const auto wide = encode();
    lanes::testing::ForcePlain(true);
    const auto plain = encode();
    lanes::testing::ForcePlain(false);
    EXPECT_EQ(plain, wide) << Describe(options);
  }
}

TEST(Prepared, ConvertsPalettedAndOtherFormatsAsTheEncoderDoes) {
  QImage grey(23, 17, QImage::Format_Indexed8);
  QList<QRgb> palette;
  for (int i = 0; i < 200; ++i) palette.push_back(qRgb(i, i, i));
  grey.setColorTable(palette);
  for (int y = 0; y < grey.height(); ++y)
    for (int x = 0; x < grey.width(); ++x) {
      grey.scanLine(y)[x] = static_cast<uchar>((x * 11 + y * 7) % 256);  // some beyond the palette
    }
  const QImage argb = PhotoPiece(23, 17).convertToFormat(QImage::Format_ARGB32);
  for (const QImage& picture : {grey, argb}) {
    const jpegcodec::Prepared prepared(picture, Options{});
    for (int quality : {5, 75})
      EXPECT_EQ(prepared.Encode(quality), jpegcodec::Encode(picture, quality)) << picture.format();
  }
}

TEST(Prepared, FloorNeverExceedsTheSizeOfThatQualityOrAnyHigher) {
  for (const Options& options : OptionTable()) {
    for (const QImage& picture : {PhotoPiece(35, 39), PhotoPiece(120, 80, 0, 300)}) {
      const jpegcodec::Prepared prepared(picture, options);
      int64_t least = INT64_MAX;  // the least size from this quality up
      std::vector<int64_t> leastFrom(102, INT64_MAX);
      for (int quality = 100; quality >= 1; --quality) leastFrom[quality] = least = std::min(least, prepared.Size(quality));
      for (int quality = 1; quality <= 100; ++quality)
        ASSERT_LE(prepared.SizeFloor(quality), leastFrom[quality]) << Describe(options) << " q" << quality;
      // Fixed tables give a close bound, which is what lets the search skip qualities.
      if (!jpegcodec::PromisesFor(options).floor) {
        EXPECT_EQ(prepared.SizeFloor(50), 0) << Describe(options);
      } else if (!options.optimize && !options.progressive) {
        EXPECT_GT(prepared.SizeFloor(90), prepared.Size(90) * 8 / 10) << Describe(options);
      }
    }
  }
}

TEST(Prepared, EstimatesALargePictureFromASampleOfItsRows) {
  const QImage picture = PhotoPiece(768, 512, 0, 0);  // 32 strips: the least that is sampled
  // Also where every quality is a whole encode: the sample spares the search most of it.
  for (const Options& options : {Options{}, With(Options{}, Encoder::Compact)}) {
    const jpegcodec::Prepared prepared(picture, options);
    bool sampled = false;
    for (int quality : {30, 75, 95}) {
      const double size = double(prepared.Size(quality)), estimate = double(prepared.SizeEstimate(quality));
      EXPECT_NEAR(estimate / size, 1.0, 0.1) << Describe(options) << " q" << quality;
      sampled |= estimate != size;
    }
    EXPECT_TRUE(sampled) << Describe(options);
  }
}

TEST(Prepared, EmptyAndOversizedPicturesAndMarkers) {
  const jpegcodec::Prepared empty(QImage(), Options{});
  EXPECT_EQ(empty.Size(90), 0);
  EXPECT_TRUE(empty.Encode(90).empty());
  // Wider than JPEG allows: refused as the encoder refuses it, before any work.
  const QImage wide(65501, 1, QImage::Format_BGR888);
  EXPECT_THROW(jpegcodec::Prepared(wide, Options{}), EJPEG);
  EXPECT_THROW(jpegcodec::Encode(wide, 90), EJPEG);
  // A marker longer than JPEG allows is left out at every quality, as the encoder
  // leaves it out: the sizes stay the encoder's.
  Options marked;
  auto markers = std::make_shared<jpegcodec::Markers>();
  markers->exif.assign(70000, 'E');
  markers->xmp.assign(100, 'X');
  marked.markers = markers;
  const QImage picture = PhotoPiece(16, 16);
  const jpegcodec::Prepared prepared(picture, marked);
  for (int quality : {1, 50, 100}) {
    marked.quality = quality;
    EXPECT_EQ(prepared.Encode(quality), jpegcodec::Encode(picture, marked)) << quality;
  }
}
