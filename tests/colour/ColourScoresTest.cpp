// SPDX-License-Identifier: GPL-3.0-or-later
// The perceptual scores of tagged pictures compare what a screen shows. The pairs are
// the shared kodim01 and its JPEG at quality 70, converted by lcms2 into each space
// and tagged with it. The Butteraugli figures are libjxl's butteraugli_main on those
// files written as PNGs with their profiles (80 nits). A viewer shows the converted
// pair nearly as the sRGB pair, so SSIMULACRA 2 stays near the metric's own tool's
// score of that pair, where reading the values as sRGB strays from it.
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QImage>
#include <gtest/gtest.h>
#include <lcms2.h>

#include "ColourFixtures.h"
#include "ColourSpace.h"
#include "Scores.h"

using colour::ColourSpace;

namespace {

std::string MetricsDir() {
  const char* env = std::getenv("LUMESA_METRICS");
  return env && *env ? env : LUMESA_METRICS_DIR;
}

QImage Load(const char* name) {
  return QImage(QString::fromStdString(MetricsDir() + "/" + name)).convertToFormat(QImage::Format_BGR888);
}

// The sRGB picture in the space of the profile, 8 bits a sample as a file stores it;
// grey stored as three equal bytes, as the program keeps it.
QImage FromSrgb(const QImage& srgb, const std::vector<uint8_t>& profile, int channels) {
  cmsHPROFILE from = cmsCreate_sRGBProfile();
  cmsHPROFILE to = cmsOpenProfileFromMem(profile.data(), cmsUInt32Number(profile.size()));
  cmsHTRANSFORM t = cmsCreateTransform(from, TYPE_BGR_8, to, channels == 1 ? TYPE_GRAY_8 : TYPE_BGR_8,
                                       INTENT_RELATIVE_COLORIMETRIC, 0);
  QImage out(srgb.size(), QImage::Format_BGR888);
  std::vector<uint8_t> grey(srgb.width());
  for (int y = 0; y < srgb.height(); ++y) {
    if (channels == 3) {
      cmsDoTransform(t, srgb.constScanLine(y), out.scanLine(y), cmsUInt32Number(srgb.width()));
      continue;
    }
    cmsDoTransform(t, srgb.constScanLine(y), grey.data(), cmsUInt32Number(srgb.width()));
    for (int x = 0; x < srgb.width(); ++x) std::fill_n(out.scanLine(y) + 3 * x, 3, grey[x]);
  }
  cmsDeleteTransform(t);
  cmsCloseProfile(to);
  cmsCloseProfile(from);
  return out;
}

struct ScoredCase {
  const char* label;
  std::function<ColourSpace()> make;
  double butteraugliMax, butteraugli3;  // butteraugli_main's
};

class TaggedPair : public testing::TestWithParam<ScoredCase> {};

// kodim01 against its JPEG at quality 70, as the metrics' tools score the sRGB pair.
constexpr double kSrgbSsimulacra2 = 70.67462112;

TEST_P(TaggedPair, ScoresAsAViewerSeesIt) {
  const ScoredCase& c = GetParam();
  auto space = std::make_shared<const ColourSpace>(c.make());
  ASSERT_FALSE(space->IsSrgb());
  const QImage srgbOriginal = Load("kodim01.png"), srgbDistorted = Load("kodim01-jpeg70.png");
  ASSERT_FALSE(srgbOriginal.isNull());
  const QImage original = FromSrgb(srgbOriginal, space->Profile(), space->Channels());
  const QImage distorted = FromSrgb(srgbDistorted, space->Profile(), space->Channels());

  judge::Control tagged;
  tagged.colour = space;
  const judge::ButteraugliResult butteraugli = judge::Butteraugli(original, distorted, tagged);
  // The library is the tool's own: only the conversion to linear light can differ.
  EXPECT_NEAR(butteraugli.max, c.butteraugliMax, c.butteraugliMax * 0.001);
  EXPECT_NEAR(butteraugli.norm3, c.butteraugli3, c.butteraugli3 * 0.001);
  // PSNR is of the values as stored, whatever they mean.
  EXPECT_EQ(judge::Psnr(original, distorted, tagged), judge::Psnr(original, distorted));

  if (space->Channels() == 3) {
    const double score = judge::Ssimulacra2(original, distorted, tagged);
    EXPECT_NEAR(score, kSrgbSsimulacra2, 0.5);
    EXPECT_GT(std::fabs(judge::Ssimulacra2(original, distorted) - kSrgbSsimulacra2),
              std::fabs(score - kSrgbSsimulacra2));
  }
}

using namespace colourtest;
INSTANTIATE_TEST_SUITE_P(
    Spaces, TaggedPair,
    testing::Values(ScoredCase{"p3", [] { return ColourSpace::FromIcc(DisplayP3Profile()); }, 3.1044228077, 1.285498},
                    ScoredCase{"adobe", [] { return ColourSpace::FromIcc(AdobeRgbProfile()); }, 3.0965304375, 1.286664},
                    ScoredCase{"prophoto", [] { return ColourSpace::FromIcc(ProPhotoProfile()); }, 3.1198983192, 1.287127},
                    ScoredCase{"grey", [] { return ColourSpace::FromIcc(GreyGamma22Profile()); }, 3.0885322094, 1.269608},
                    ScoredCase{"png_gamma_chrm", [] { return ColourSpace::FromPng(AdobeGammaChunks()); }, 3.1240823269,
                               1.289127}),
    [](const testing::TestParamInfo<ScoredCase>& info) { return std::string(info.param.label); });

// An untagged or sRGB pair takes the sRGB path: the very same scores.
TEST(SrgbPair, ScoresExactlyAsUntagged) {
  const QImage original = Load("kodim01.png"), distorted = Load("kodim01-jpeg70.png");
  judge::Control srgb;
  srgb.colour = std::make_shared<const ColourSpace>(ColourSpace::FromIcc(SrgbProfile()));
  EXPECT_EQ(judge::Ssimulacra2(original, distorted, srgb), judge::Ssimulacra2(original, distorted));
  EXPECT_EQ(judge::Butteraugli(original, distorted, srgb).map, judge::Butteraugli(original, distorted).map);
}

}  // namespace
