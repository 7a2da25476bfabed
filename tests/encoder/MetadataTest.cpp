// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a source's metadata and choosing the markers the JPEG gets.
#include <gtest/gtest.h>

#include <functional>

#include <exiv2/exiv2.hpp>

#include "IccProfile.h"
#include "MetadataFixtures.h"
#include "ReferenceTools.h"
#include "SourceMetadata.h"
#include "TestFiles.h"

namespace {
using metadata::Block;
using metadata::Reason;

// EXIF blocks start with six bytes, "Exif" and two nulls, which libexiv2's parser does not take,
// so decoding starts at the TIFF header behind them. A block of six bytes or fewer gives empty
// data, and every lookup in it then reads as absent.
Exiv2::ExifData ExifOf(const std::vector<uint8_t>& block) {
  Exiv2::ExifData exif;
  if (block.size() > 6)
    Exiv2::ExifParser::decode(exif, block.data() + 6, static_cast<uint32_t>(block.size() - 6));
  return exif;
}

// An absent tag and an empty one both read as "", which is how the tests assert that a tag was
// left behind.
std::string Tag(const Exiv2::ExifData& exif, const char* key) {
  auto it = exif.findKey(Exiv2::ExifKey(key));
  return it == exif.end() ? "" : it->toString();
}

std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Pairs compare with ==, so a whole list is checked at once, its order included.
std::vector<std::pair<Block, Reason>> Reasons(const metadata::EncoderMarkers& m) {
  std::vector<std::pair<Block, Reason>> out;
  for (const auto& item : m.leftOut) out.emplace_back(item.block, item.reason);
  return out;
}
}  // namespace

TEST(Metadata, EveryBlockIsReadFromEveryFormat) {
  ScratchDir dir;
  // Orientation 6 differs from the 1 that a source without metadata reports, so a format whose
  // orientation is not read cannot pass by default.
  const SourceBlocks blocks = {MakeExif(6, "Maker"), MakeIcc({Primaries::DisplayP3}),
                               MakeXmp("from the source")};
  const QImage picture = MakeTestImage(24, 16);
  using Writer = std::function<std::string(const std::string&, const QImage&, const SourceBlocks&)>;
  const std::pair<const char*, Writer> formats[] = {{"a.jpg", WriteJpegSource},
                                                    {"a.png", WritePngSource},
                                                    {"a.tif", WriteTiffSource},
                                                    {"a.webp", WriteWebpSource}};
  for (const auto& [name, write] : formats) {
    SCOPED_TRACE(name);
    const metadata::SourceMetadata read =
        metadata::ReadSourceMetadata(write(dir.File(name), picture, blocks));
    EXPECT_EQ(read.orientation, 6);
    // The profile has to come back byte for byte, while the XMP packet only has to hold its
    // description.
    EXPECT_EQ(read.icc, blocks.icc);
    EXPECT_NE(read.xmp.find("from the source"), std::string::npos);
    const Exiv2::ExifData exif = ExifOf(read.exif);
    EXPECT_EQ(Tag(exif, "Exif.Image.Make"), "Maker");
    EXPECT_EQ(Tag(exif, "Exif.Image.Orientation"), "6");
    // What described the source file's storage stays behind.
    for (const char* key : {"Exif.Image.ImageWidth", "Exif.Image.StripOffsets", "Exif.Image.BitsPerSample",
                            "Exif.Image.InterColorProfile", "Exif.Image.XMLPacket"})
      EXPECT_EQ(Tag(exif, key), "") << key;
  }
}

TEST(Metadata, FilesWithoutMetadataOrOfOtherKindsGiveNothing) {
  // The last path names a file that is not written. Reading it must give the same empty result as
  // the other two, since an exception here would fail the test.
  ScratchDir dir;
  const QImage picture = MakeTestImage(8, 8);
  for (const std::string& path :
       {WriteJpegSource(dir.File("plain.jpg"), picture, {}), SaveImage(picture, dir.File("plain.bmp"), "BMP"),
        dir.File("missing.png")}) {
    const metadata::SourceMetadata read = metadata::ReadSourceMetadata(path);
    EXPECT_TRUE(read.exif.empty() && read.icc.empty() && read.xmp.empty()) << path;
    EXPECT_EQ(read.orientation, 1);
    // Even with carrying on, nothing to write means a null pointer, not an empty set of markers.
    EXPECT_FALSE(metadata::MakeMarkers(read, true).markers) << path;
  }
}

TEST(Metadata, SrgbIsToldApartFromEveryOtherProfile) {
  struct Case {
    const char* what;
    IccRecipe recipe;
    bool whole, rgb, srgb;
  };
  // The three flags are whole, rgb and srgb. The grey profile, for one, is whole but neither of
  // the others. The lookup table case has the same matrix and curve as the first, yet must not
  // count as sRGB, because a reader may use the table instead of the matrix.
  const Case cases[] = {
      {"sRGB by formula", {Primaries::Srgb, ToneCurve::SrgbFormula}, true, true, true},
      {"sRGB by table", {Primaries::Srgb, ToneCurve::SrgbTable}, true, true, true},
      {"sRGB primaries, gamma 2.2", {Primaries::Srgb, ToneCurve::Gamma22}, true, true, false},
      {"Display P3", {Primaries::DisplayP3, ToneCurve::SrgbFormula}, true, true, false},
      {"sRGB matrix behind a lookup table",
       {Primaries::Srgb, ToneCurve::SrgbFormula, "RGB ", true},
       true,
       true,
       false},
      {"grey", {Primaries::Srgb, ToneCurve::SrgbFormula, "GRAY"}, true, false, false},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> icc = MakeIcc(c.recipe);
    const metadata::IccFacts facts = metadata::InspectIcc(icc.data(), icc.size());
    EXPECT_EQ(facts.whole, c.whole) << c.what;
    EXPECT_EQ(facts.rgb, c.rgb) << c.what;
    EXPECT_EQ(facts.srgb, c.srgb) << c.what;
  }
  // Cut short, a tag beyond the end, not a profile at all.
  std::vector<uint8_t> cut = MakeIcc();
  // One missing byte must be enough for the profile to stop being whole.
  cut.resize(cut.size() - 1);
  std::vector<uint8_t> tagBeyond = MakeIcc();
  // An ICC header takes 128 bytes and the tag count 4. Each tag entry is a signature, an offset
  // and a size of 4 bytes each, big-endian, so byte 11 of the first entry is the low byte of its
  // size.
  tagBeyond[128 + 4 + 11] = 0xFF;  // the first tag's size
  const std::vector<uint8_t> junk(4000, 0x41);
  for (const auto& bytes : {cut, tagBeyond, junk})
    EXPECT_FALSE(metadata::InspectIcc(bytes.data(), bytes.size()).whole);
}

TEST(Metadata, MarkersFollowTheSettingAndTheLimits) {
  const std::vector<uint8_t> exif = MakeExif(0), p3 = MakeIcc({Primaries::DisplayP3}), srgb = MakeIcc();
  const std::string xmp = MakeXmp();
  struct Case {
    const char* what;
    metadata::SourceMetadata source;
    bool carry;
    std::vector<uint8_t> exif, icc;  // expected blocks
    bool xmp;
    std::vector<std::pair<Block, Reason>> leftOut;
  };
  std::vector<uint8_t> damaged = p3;
  damaged.resize(damaged.size() / 2);
  // Each source lists EXIF, ICC, XMP and orientation. With carrying off, only what changes how the
  // pixels look survives: a profile other than sRGB and an orientation other than 1. With it on,
  // blocks go along unless too large, damaged or not RGB. A damaged profile is reported only when
  // carrying is on, but an oversized one even when it is off. In the oversized EXIF case four tags
  // of 20000 bytes make 80000, more than a marker's 16-bit length can declare.
  const Case cases[] = {
      {"all carried", {exif, srgb, xmp, 1}, true, exif, srgb, true, {}},
      {"sRGB source, metadata off", {exif, srgb, xmp, 1}, false, {}, {}, false, {}},
      {"P3 kept with metadata off", {exif, p3, xmp, 1}, false, {}, p3, false, {}},
      {"orientation kept alone",
       {MakeExif(6), {}, {}, 6},
       false,
       metadata::OrientationExif(6),
       {},
       false,
       {}},
      {"orientation 1 needs nothing", {MakeExif(1), {}, {}, 1}, false, {}, {}, false, {}},
      {"oversized EXIF gives way to the orientation",
       {MakeExif(3, "M", 20000), {}, {}, 3},
       true,
       metadata::OrientationExif(3),
       {},
       false,
       {{Block::Exif, Reason::TooLarge}}},
      {"oversized XMP",
       {{}, {}, MakeXmp(std::string(70000, 'x')), 1},
       true,
       {},
       {},
       false,
       {{Block::Xmp, Reason::TooLarge}}},
      {"XMP that is not XML",
       {{}, {}, "<x:xmpmeta><unclosed>", 1},
       true,
       {},
       {},
       false,
       {{Block::Xmp, Reason::Damaged}}},
      {"damaged profile", {{}, damaged, {}, 1}, true, {}, {}, false, {{Block::Icc, Reason::Damaged}}},
      {"damaged profile, metadata off", {{}, damaged, {}, 1}, false, {}, {}, false, {}},
      {"grey profile",
       {{}, MakeIcc({Primaries::Srgb, ToneCurve::SrgbFormula, "GRAY"}), {}, 1},
       true,
       {},
       {},
       false,
       {{Block::Icc, Reason::NotRgb}}},
      {"profile beyond 255 parts",
       {{},
        MakeIcc({Primaries::DisplayP3, ToneCurve::SrgbFormula, "RGB ", false, jpegcodec::kMaxIccProfile + 4}),
        {},
        1},
       false,
       {},
       {},
       false,
       {{Block::Icc, Reason::TooLarge}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const metadata::EncoderMarkers m = metadata::MakeMarkers(c.source, c.carry);
    // Stands in for a null pointer, so that both outcomes go through the same comparisons.
    const jpegcodec::Markers none;
    const jpegcodec::Markers& got = m.markers ? *m.markers : none;
    EXPECT_EQ(got.exif, c.exif);
    EXPECT_EQ(got.icc, c.icc);
    if (c.xmp) {
      // The null byte is added as a character of its own, because inside the literal it would end
      // the string early and be lost.
      EXPECT_EQ(Text(got.xmp), std::string("http://ns.adobe.com/xap/1.0/") + '\0' + xmp);
    } else {
      EXPECT_TRUE(got.xmp.empty());
    }
    EXPECT_EQ(Reasons(m), c.leftOut);
    // The pointer is set exactly when there is something to write.
    EXPECT_EQ(static_cast<bool>(m.markers), !got.Empty());
  }
}

// Damaged and outsized blocks in a source never make a JPEG that other programs refuse.
TEST(Metadata, BadMetadataGivesAJpegOthersRead) {
  ScratchDir dir;
  const QImage picture = MakeTestImage(32, 24);
  // An EXIF block whose directory promises 40 entries and holds two.
  std::vector<uint8_t> truncated = MakeExif(6, "Maker");
  // The directory's entry count follows the 6 prefix bytes and the 8 of the TIFF header, low byte
  // first, so 40 and 0 read as 40 entries.
  truncated[6 + 8] = 40;
  truncated[6 + 9] = 0;
  // Keeps the prefix, the header, the count and two entries of 12 bytes, 40 bytes in all.
  truncated.resize(6 + 8 + 2 + 24);
  // 10485760 bytes, over 160 times what one JPEG marker can hold, so such a profile has to be
  // split over many markers.
  const size_t tenMegabytes = 10u << 20;
  std::vector<uint8_t> junkProfile(tenMegabytes, 0x33);
  struct Case {
    const char* what;
    SourceBlocks blocks;
  };
  const Case cases[] = {
      {"truncated EXIF", {truncated, {}, {}}},
      {"a 10 MB profile",
       {{}, MakeIcc({Primaries::DisplayP3, ToneCurve::SrgbFormula, "RGB ", false, tenMegabytes}), {}}},
      {"10 MB that are no profile", {{}, junkProfile, {}}},
      {"XMP that is not XML", {{}, {}, "this is <not xml"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case writes to the same path, so the source must be read before the next case replaces
    // it.
    const std::string source = WriteJpegSource(dir.File("source.jpg"), picture, c.blocks);
    for (bool carry : {true, false}) {
      jpegcodec::Options options;
      options.markers = metadata::MarkersForFile(source, carry).markers;
      const std::vector<uint8_t> jpeg = jpegcodec::Encode(picture, options);
      EXPECT_TRUE(DjpegAccepts(jpeg)) << carry;
      Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(jpeg.data(), static_cast<long>(jpeg.size()));
      // Asserted, not just expected, because the profile checked below is there only once the
      // metadata has been read.
      ASSERT_NO_THROW(image->readMetadata()) << carry;
      // A whole profile is carried whole, however large.
      if (options.markers && !options.markers->icc.empty()) {
        EXPECT_EQ(static_cast<size_t>(image->iccProfile()->size_), options.markers->icc.size());
      }
    }
  }
}
