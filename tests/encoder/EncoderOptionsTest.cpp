// SPDX-License-Identifier: GPL-3.0-or-later
// The encoder's choices against the reference encoder, byte for byte, and the markers
// it writes or leaves out.
#include <gtest/gtest.h>

#include <algorithm>

#include <QStandardPaths>

#include "JpegCodec.h"
#include "MetadataFixtures.h"
#include "ReferenceTools.h"
#include "TestFiles.h"

namespace {
using jpegcodec::Subsampling;

// Takes the blocks in the form the encoder expects: EXIF and XMP already begin with their
// zero-terminated names, while the profile is bare because the encoder splits it into parts
// itself.
std::shared_ptr<const jpegcodec::Markers> Blocks(std::vector<uint8_t> exif, std::vector<uint8_t> icc,
                                                 std::vector<uint8_t> xmp) {
  auto markers = std::make_shared<jpegcodec::Markers>();
  markers->exif = std::move(exif);
  markers->icc = std::move(icc);
  markers->xmp = std::move(xmp);
  return markers;
}
}  // namespace

TEST(EncoderOptions, MatchCjpegByteForByte) {
  // A missing tool fails the test instead of skipping it, so a machine without the reference
  // encoder cannot pass unnoticed.
  if (QStandardPaths::findExecutable("cjpeg").isEmpty())
    GTEST_FAIL() << "cjpeg (libjpeg-turbo-progs) is missing";
  // The switches and the fields must describe the same choice. Cases without "-sample" rely on
  // cjpeg's default of 2x2, hence S420. Progressive files always get optimised tables in libjpeg,
  // so those cases must match with the optimize flag on or off.
  struct Case {
    std::vector<std::string> args;
    Subsampling subsampling;
    bool progressive, optimize;
  };
  const Case cases[] = {
      {{"-sample", "2x2"}, Subsampling::S420, false, false},
      {{"-sample", "2x1"}, Subsampling::S422, false, false},
      {{"-sample", "1x1"}, Subsampling::S444, false, false},
      {{"-optimize"}, Subsampling::S420, false, true},
      {{"-optimize", "-sample", "1x1"}, Subsampling::S444, false, true},
      {{"-progressive"}, Subsampling::S420, true, false},
      {{"-progressive", "-sample", "2x1"}, Subsampling::S422, true, true},
      {{"-progressive", "-sample", "1x1"}, Subsampling::S444, true, false},
  };
  ScratchDir dir;
  // Odd sizes leave partial blocks and MCUs at the right and bottom edges.
  for (auto [w, h] : {std::pair{35, 39}, {64, 48}}) {
    const QImage picture = MakeTestImage(w, h);
    const std::string ppm = WritePpm(picture, dir.File("in.ppm"));
    for (const Case& c : cases) {
      for (int quality : {1, 50, 90, 100}) {
        // "-baseline" holds the quantiser steps to 255. That matters at quality 1, where the scale
        // is 5000 percent and a base step of 16 would become 800.
        std::vector<std::string> args = {"-baseline", "-quality", std::to_string(quality)};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto expected = Cjpeg(args, ppm);
        // Stops on an empty reference, so that two empty results cannot pass as a match.
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(jpegcodec::Encode(picture, MakeOptions(quality, c.subsampling, c.progressive, c.optimize)),
                  expected)
            << w << "x" << h << " q" << quality << " " << c.args[0] << " " << c.args.back();
      }
    }
    // A chroma offset is cjpeg's second quality, clamped to 1..100.
    for (auto [quality, offset] : {std::pair{50, -20}, {90, 15}, {10, -30}, {60, 50}}) {
      // The four pairs give 50 - 20 = 30, 90 + 15 = 105 clamped to 100, 10 - 30 = -20 clamped to
      // 1, and 60 + 50 = 110 clamped to 100, so both ends of the clamp are reached.
      const int chroma = std::clamp(quality + offset, 1, 100);
      // The first number sets the luma table and the second the chroma table, for example "50,30".
      const auto expected =
          Cjpeg({"-baseline", "-quality", std::to_string(quality) + "," + std::to_string(chroma)}, ppm);
      ASSERT_FALSE(expected.empty());
      jpegcodec::Options options = MakeOptions(quality);
      options.chromaOffset = offset;
      EXPECT_EQ(jpegcodec::Encode(picture, options), expected) << w << "x" << h << " q" << quality << offset;
    }
  }
}

TEST(EncoderOptions, IccProfileIsSplitAsCjpegSplitsIt) {
  ScratchDir dir;
  const QImage picture = MakeTestImage(35, 39);
  const std::string ppm = WritePpm(picture, dir.File("in.ppm"));
  // One marker, and three: a part holds 65519 bytes.
  for (size_t size : {size_t{0}, size_t{150000}}) {
    // Size 0 leaves the profile at its natural few hundred bytes. 150000 bytes make two full parts
    // of 65519 and a last one of 18962.
    const std::vector<uint8_t> icc =
        MakeIcc({Primaries::DisplayP3, ToneCurve::SrgbFormula, "RGB ", false, size});
    WriteBytes(dir.File("p.icc"), icc);
    const auto expected = Cjpeg({"-baseline", "-quality", "80", "-icc", dir.File("p.icc")}, ppm);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(
        jpegcodec::Encode(picture, MakeOptions(80, Subsampling::S420, false, false, Blocks({}, icc, {}))),
        expected)
        << icc.size();
  }
}

TEST(EncoderOptions, BlocksBeyondTheirMarkersAreLeftOutAndTheRestWritten) {
  const QImage picture = MakeTestImage(16, 16);
  const std::vector<uint8_t> plain = jpegcodec::Encode(picture, 75);
  // Builds a block of exactly the given size: the name, its terminating zero, then filler. The
  // size must leave room for the name and the zero. A marker's 16-bit length counts its own two
  // bytes, so 65535 - 2 = 65533 is the largest block that fits.
  auto named = [](const char* name, size_t size) {
    std::vector<uint8_t> block(size, 'x');
    std::copy(name, name + std::strlen(name) + 1, block.begin());
    return block;
  };
  struct Case {
    const char* what;
    std::shared_ptr<const jpegcodec::Markers> markers;
    std::vector<int> apps;  // the markers written after JFIF's APP0
  };
  const Case cases[] = {
      {"largest EXIF", Blocks(named("Exif", 65533), {}, {}), {0, 1}},
      {"EXIF a byte too large", Blocks(named("Exif", 65534), {}, {}), {0}},
      {"XMP a byte too large", Blocks({}, {}, named("http://ns.adobe.com/xap/1.0/", 65534)), {0}},
      {"profile beyond 255 parts",
       Blocks({}, std::vector<uint8_t>(jpegcodec::kMaxIccProfile + 1, 1), {}),
       {0}},
      {"profile in three parts",
       Blocks({}, MakeIcc({Primaries::DisplayP3, ToneCurve::SrgbFormula, "RGB ", false, 150000}), {}),
       {0, 2, 2, 2}},
      {"all three in order",
       Blocks(named("Exif", 100), MakeIcc(), named("http://ns.adobe.com/xap/1.0/", 80)),
       {0, 1, 2, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Indexed by the encoder's enumerator value, so the two encoders must have the values 0 and 1.
    std::vector<Segment> written[2];
    for (jpegcodec::Encoder encoder : {jpegcodec::Encoder::Standard, jpegcodec::Encoder::Compact}) {
      jpegcodec::Options options;
      options.quality = 75;
      options.encoder = encoder;
      // Encoded before the markers are set, so the two results differ in nothing but the markers.
      const std::vector<uint8_t> bare = jpegcodec::Encode(picture, options);
      options.markers = c.markers;
      const std::vector<uint8_t> jpeg = jpegcodec::Encode(picture, options);
      std::vector<int> apps;
      for (const Segment& s : AppSegments(jpeg)) apps.push_back(s.app);
      EXPECT_EQ(apps, c.apps);
      // With APP0 alone expected, the block was dropped, and the file must then equal the bare one
      // to the byte: no empty or cut marker may remain.
      if (c.apps.size() == 1) {
        EXPECT_EQ(jpeg, bare);
      }
      // Only the standard encoder is held to the overload that takes just a quality.
      if (encoder == jpegcodec::Encoder::Standard) {
        EXPECT_EQ(bare, plain);
      }
      EXPECT_TRUE(DjpegAccepts(jpeg));
      written[static_cast<int>(encoder)] = AppSegments(jpeg);
    }
    // Both encoders write the same markers, the profile split alike.
    ASSERT_EQ(written[0].size(), written[1].size());
    // The payloads are compared whole, so the parts of the profile must be cut at the same places
    // and numbered alike.
    for (size_t i = 0; i < written[0].size(); ++i) {
      EXPECT_EQ(written[0][i].app, written[1][i].app);
      EXPECT_EQ(written[0][i].payload, written[1][i].payload);
    }
  }
}
