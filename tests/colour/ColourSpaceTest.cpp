// SPDX-License-Identifier: GPL-3.0-or-later
// Colour spaces of tagged pictures and their conversion to sRGB and to linear light.
// The expected pixels are lcms2's own conversion of the same pixels and profiles: a TIFF
// tagged with each profile through tificc -t1 -b (relative colorimetric, black point
// compensation, to sRGB).
#include <array>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ColourFixtures.h"
#include "ColourSpace.h"

using colour::ColourSpace;
using colour::Layout;
using colour::Note;
using colour::Origin;

namespace {

using Rgb = std::array<int, 3>;

// R, G, B: a red door, an orange, a sky blue, pure red.
const std::vector<Rgb> kPixels = {{96, 45, 29}, {200, 120, 60}, {30, 160, 220}, {255, 0, 0}};

std::vector<Rgb> ToSrgb(const ColourSpace& space, const std::vector<Rgb>& pixels) {
  std::vector<uint8_t> bgr, out(pixels.size() * 3);
  for (const Rgb& p : pixels) bgr.insert(bgr.end(), {uint8_t(p[2]), uint8_t(p[1]), uint8_t(p[0])});
  EXPECT_TRUE(space.ToSrgb8(Layout::Bgr8, bgr.data(), ptrdiff_t(bgr.size()), out.data(), ptrdiff_t(out.size()),
                            int(pixels.size()), 1));
  std::vector<Rgb> result;
  for (size_t i = 0; i < pixels.size(); ++i) result.push_back({out[3 * i + 2], out[3 * i + 1], out[3 * i]});
  return result;
}

std::vector<uint8_t> Truncated(std::vector<uint8_t> bytes) {
  bytes.resize(bytes.size() / 2);
  return bytes;
}

struct TaggedCase {
  const char* label;
  std::function<ColourSpace()> make;
  bool srgb;
  std::string name;
  Note note;
  std::vector<Rgb> expected;  // kPixels as an sRGB screen shows them
};

class Tagged : public testing::TestWithParam<TaggedCase> {};

TEST_P(Tagged, ConvertsAsLcmsDoesAndIsNamed) {
  const TaggedCase& c = GetParam();
  const ColourSpace space = c.make();
  EXPECT_EQ(space.IsSrgb(), c.srgb);
  EXPECT_EQ(space.Name(), c.name);
  EXPECT_EQ(space.GetNote(), c.note);
  const std::vector<Rgb> got = ToSrgb(space, kPixels);
  for (size_t i = 0; i < kPixels.size(); ++i)
    for (int ch = 0; ch < 3; ++ch)
      EXPECT_NEAR(got[i][ch], c.expected[i][ch], 1) << "pixel " << i << " channel " << ch;
  // A picture that needs a step writes a JPEG that carries its space; others carry none.
  EXPECT_EQ(space.ProfileToEmbed().empty(), c.srgb);
}

using namespace colourtest;
const std::vector<Rgb> kP3 = {{104, 41, 24}, {213, 115, 42}, {0, 163, 226}, {255, 0, 0}};
const std::vector<Rgb> kAdobe = {{109, 41, 21}, {224, 121, 53}, {0, 161, 223}, {255, 0, 0}};

INSTANTIATE_TEST_SUITE_P(
    Fixtures, Tagged,
    testing::Values(
        TaggedCase{"untagged", [] { return ColourSpace(); }, true, "sRGB", Note::None, kPixels},
        TaggedCase{"srgb", [] { return ColourSpace::FromIcc(SrgbProfile()); }, true, "sRGB", Note::None, kPixels},
        TaggedCase{"p3", [] { return ColourSpace::FromIcc(DisplayP3Profile()); }, false, "Display P3", Note::None,
                   kP3},
        TaggedCase{"adobe", [] { return ColourSpace::FromIcc(AdobeRgbProfile()); }, false, "Adobe RGB (1998)",
                   Note::None, kAdobe},
        TaggedCase{"prophoto", [] { return ColourSpace::FromIcc(ProPhotoProfile()); }, false, "ProPhoto RGB",
                   Note::None, {{152, 32, 33}, {255, 114, 57}, {0, 192, 234}, {255, 0, 0}}},
        TaggedCase{"png_gamma_chrm", [] { return ColourSpace::FromPng(AdobeGammaChunks(55556, true)); }, false,
                   "gamma 1.8, own primaries", Note::None,
                   {{130, 59, 37}, {231, 139, 73}, {0, 176, 229}, {255, 0, 0}}},
        TaggedCase{"exif_r03", [] { return ColourSpace::FromExif(0xFFFF, "R03"); }, false, "Adobe RGB (1998)",
                   Note::None, kAdobe},
        TaggedCase{"exif_r98", [] { return ColourSpace::FromExif(0xFFFF, "R98"); }, true, "sRGB", Note::None,
                   kPixels},
        TaggedCase{"cicp_p3", [] { return ColourSpace::FromCicp(12, 13); }, false, "Display P3", Note::None,
                   kP3},
        TaggedCase{"cicp_pq", [] { return ColourSpace::FromCicp(9, 16); }, true, "sRGB", Note::HdrTransfer, kPixels},
        TaggedCase{"damaged", [] { return ColourSpace::FromIcc(Truncated(DisplayP3Profile())); }, true, "sRGB",
                   Note::DamagedProfile, kPixels},
        TaggedCase{"abstract", [] { return ColourSpace::FromIcc(AbstractProfile()); }, true, "sRGB",
                   Note::UnusableProfile, kPixels}),
    [](const testing::TestParamInfo<TaggedCase>& info) { return std::string(info.param.label); });

TEST(PngChunks, FollowThePrecedenceOfTheThirdEdition) {
  colour::PngColourChunks chunks = AdobeGammaChunks(55556, true);
  chunks.srgb = true;
  EXPECT_EQ(ColourSpace::FromPng(chunks).GetOrigin(), Origin::SrgbChunk);  // sRGB over gAMA
  chunks.iccp = DisplayP3Profile();
  EXPECT_EQ(ColourSpace::FromPng(chunks).Name(), "Display P3");  // iCCP over sRGB
  chunks.cicp = std::array<uint8_t, 4>{1, 13, 0, 1};
  EXPECT_EQ(ColourSpace::FromPng(chunks).GetOrigin(), Origin::Cicp);  // cICP over iCCP
  EXPECT_TRUE(ColourSpace::FromPng(chunks).IsSrgb());
  chunks.cicp = std::array<uint8_t, 4>{1, 13, 1, 1};  // a matrix: not a valid chunk for RGB
  EXPECT_EQ(ColourSpace::FromPng(chunks).Name(), "Display P3");

  // gAMA alone: sRGB's primaries with that curve, so grey stays grey.
  const ColourSpace gamma = ColourSpace::FromPng(AdobeGammaChunks(55556, false));
  EXPECT_EQ(gamma.Name(), "gamma 1.8");
  const Rgb grey = ToSrgb(gamma, {{128, 128, 128}})[0];
  EXPECT_EQ(grey[0], grey[1]);
  EXPECT_EQ(grey[1], grey[2]);
  EXPECT_EQ(ColourSpace::FromPng(AdobeGammaChunks(0, true)).GetOrigin(), Origin::Untagged);  // cHRM alone says nothing
  EXPECT_EQ(ColourSpace::FromPng(AdobeGammaChunks(1, false)).GetNote(), Note::BadChunks);
  colour::PngColourChunks flat = AdobeGammaChunks(45455, true);
  (*flat.chrm)[3] = 0;  // red with y = 0
  EXPECT_EQ(ColourSpace::FromPng(flat).GetNote(), Note::BadChunks);
}

// gAMA of 1/2.2 with sRGB's chromaticities (or none) is how many writers mark sRGB:
// it is sRGB, with no step, no profile to embed and no made-up name.
struct GammaCase {
  const char* label;
  uint32_t gamma;
  std::optional<std::array<uint32_t, 8>> chrm;
  bool srgb;
  std::string name;
};

class GammaChunks : public testing::TestWithParam<GammaCase> {};

constexpr std::array<uint32_t, 8> kSrgbChrm = {31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000};

std::array<uint32_t, 8> Shifted(std::array<uint32_t, 8> chrm, int index, int by) {
  chrm[index] += by;
  return chrm;
}

TEST_P(GammaChunks, SrgbsMarkIsSrgb) {
  const GammaCase& c = GetParam();
  colour::PngColourChunks chunks;
  chunks.gamma = c.gamma;
  chunks.chrm = c.chrm;
  const ColourSpace space = ColourSpace::FromPng(chunks);
  EXPECT_EQ(space.IsSrgb(), c.srgb);
  EXPECT_EQ(space.Name(), c.name);
  EXPECT_EQ(space.GetNote(), Note::None);
  EXPECT_EQ(space.GetOrigin(), Origin::GammaChunks);
  EXPECT_EQ(space.ProfileToEmbed().empty(), c.srgb);
  if (c.srgb) EXPECT_EQ(ToSrgb(space, kPixels), kPixels);
}

INSTANTIATE_TEST_SUITE_P(
    Marks, GammaChunks,
    testing::Values(GammaCase{"alone", 45455, std::nullopt, true, "sRGB"},
                    GammaCase{"with_srgb_chrm", 45455, kSrgbChrm, true, "sRGB"},
                    GammaCase{"within_half_percent", 45682, Shifted(kSrgbChrm, 2, 100), true, "sRGB"},
                    GammaCase{"below_within_half_percent", 45228, Shifted(kSrgbChrm, 7, -100), true, "sRGB"},
                    GammaCase{"gamma_off", 45728, kSrgbChrm, false, "gamma 2.19"},
                    GammaCase{"red_off", 45455, Shifted(kSrgbChrm, 2, 101), false, "gamma 2.2, own primaries"},
                    GammaCase{"white_off", 45455, Shifted(kSrgbChrm, 1, -101), false, "gamma 2.2, own primaries"},
                    GammaCase{"other_gamma_srgb_primaries", 55556, kSrgbChrm, false, "gamma 1.8"},
                    GammaCase{"adobe_primaries", 45455,
                              std::array<uint32_t, 8>{31270, 32900, 64000, 33000, 21000, 71000, 15000, 6000}, false,
                              "gamma 2.2, own primaries"}),
    [](const testing::TestParamInfo<GammaCase>& info) { return std::string(info.param.label); });

TEST(Grey, GammaProfileConvertsGreyPixelsAndRefusesColourOnes) {
  const ColourSpace grey = ColourSpace::FromIcc(GreyGamma22Profile());
  EXPECT_FALSE(grey.IsSrgb());
  EXPECT_EQ(grey.Channels(), 1);
  EXPECT_EQ(grey.Name(), "Grey gamma 2.2");
  // Grey pixels one byte each, and grey stored as three equal bytes, alike.
  const uint8_t one[3] = {128, 64, 192};
  const uint8_t three[9] = {128, 128, 128, 64, 64, 64, 192, 192, 192};
  uint8_t a[9], b[9];
  ASSERT_TRUE(grey.ToSrgb8(Layout::Grey8, one, 3, a, 9, 3, 1));
  ASSERT_TRUE(grey.ToSrgb8(Layout::GreyAsBgr8, three, 9, b, 9, 3, 1));
  const int expected[3] = {129, 62, 193};
  for (int i = 0; i < 3; ++i)
    for (int ch = 0; ch < 3; ++ch) {
      EXPECT_NEAR(a[3 * i + ch], expected[i], 1) << i;
      EXPECT_EQ(a[3 * i + ch], b[3 * i + ch]) << i;
    }
  EXPECT_FALSE(grey.Accepts(Layout::Bgr8));
  EXPECT_FALSE(grey.ToSrgb8(Layout::Bgr8, three, 9, b, 9, 3, 1));
  const ColourSpace onColour = grey.ForChannels(3);
  EXPECT_TRUE(onColour.IsSrgb());
  EXPECT_EQ(onColour.GetNote(), Note::WrongChannels);
  EXPECT_EQ(ColourSpace::FromIcc(DisplayP3Profile()).ForChannels(3).Name(), "Display P3");
}

TEST(Linear, KeepsWhatLiesBeyondSrgbGamut) {
  // Display P3's pure red in linear sRGB: the published matrix between the two spaces.
  const uint8_t red[3] = {0, 0, 255};
  float out[3];
  ASSERT_TRUE(ColourSpace::FromIcc(DisplayP3Profile()).ToLinearSrgb(Layout::Bgr8, red, 3, out, 3, 1, 1));
  EXPECT_NEAR(out[0], 1.2249, 0.002);
  EXPECT_NEAR(out[1], -0.0420, 0.002);
  EXPECT_NEAR(out[2], -0.0196, 0.002);
  // An untagged picture goes through sRGB's own curve: 128 is 0.2158 in linear light.
  const uint8_t mid[6] = {128, 128, 128, 255, 0, 0};  // rows of one pixel, stride 3
  float rows[2][4];
  ASSERT_TRUE(ColourSpace().ToLinearSrgb(Layout::Bgr8, mid, 3, &rows[0][0], 4, 1, 2));
  EXPECT_NEAR(rows[0][0], 0.2158, 0.0005);
  EXPECT_NEAR(rows[1][2], 1.0, 1e-4);  // blue, the first byte of B, G, R
  EXPECT_NEAR(rows[1][0], 0.0, 1e-4);
}

TEST(Untagged, PixelsCopiedAsTheyAre) {
  // Rows with padding between them: only the pixels are copied.
  const uint8_t src[8] = {1, 2, 3, 99, 4, 5, 6, 99};
  uint8_t dst[6] = {};
  ASSERT_TRUE(ColourSpace().ToSrgb8(Layout::Bgr8, src, 4, dst, 3, 1, 2));
  EXPECT_EQ(std::vector<uint8_t>(dst, dst + 6), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_TRUE(ColourSpace().Profile().empty());
  // sRGB's own profile needs no step, but is kept for the JPEG as found.
  EXPECT_FALSE(ColourSpace::FromIcc(SrgbProfile()).Profile().empty());
}

TEST(DamagedProfiles, NeverFail) {
  const std::vector<uint8_t> p3 = DisplayP3Profile();
  // Every cut of the profile, and its tag table garbled: each is either used or
  // ignored with a note, never more.
  for (size_t size = 0; size <= p3.size(); size += 37) {
    const ColourSpace space = ColourSpace::FromIcc(p3.data(), size);
    EXPECT_TRUE(space.IsSrgb() ? space.GetNote() != Note::None : size == p3.size()) << size;
  }
  std::vector<uint8_t> garbled = p3;
  for (size_t i = 132; i < 132 + 12 * 8 && i < garbled.size(); ++i) garbled[i] ^= 0x5A;
  EXPECT_TRUE(ColourSpace::FromIcc(garbled).IsSrgb());
  EXPECT_NE(ColourSpace::FromIcc(garbled).GetNote(), Note::None);
}

}  // namespace
