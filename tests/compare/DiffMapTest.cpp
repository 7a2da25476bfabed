// SPDX-License-Identifier: GPL-3.0-or-later
// The difference maps: the error map's values and colours, the false-colour scale's
// order, and the Butteraugli map's bands.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "DiffMap.h"

namespace {
// A 3 × 2 picture of BGR888 pixels given as R, G, B.
QImage Rgb3x2(const int (&rgb)[6][3]) {
  QImage image(3, 2, QImage::Format_BGR888);
  // Pixels run row by row, so index 4 lands at (1, 1). setPixel takes a QRgb and sees to the byte
  // order of the format.
  for (int i = 0; i < 6; ++i) image.setPixel(i % 3, i / 3, qRgb(rgb[i][0], rgb[i][1], rgb[i][2]));
  return image;
}

// OKLab lightness of an 8-bit sRGB colour.
double Lightness(QRgb c) {
  // Undoes the sRGB curve, which is straight near black: 10 / 255 = 0.039 is divided by 12.92,
  // while 11 / 255 = 0.043 already takes the power branch.
  auto linear = [](int v) {
    const double x = v / 255.0;
    return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
  };
  const double r = linear(qRed(c)), g = linear(qGreen(c)), b = linear(qBlue(c));
  const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
  const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
  const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
  return 0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s;
}
}  // namespace

TEST(ErrorMap, EachPixelIsTheLargestChannelDifferenceColouredAtEachAmplification) {
  const QImage original =
      Rgb3x2({{10, 20, 30}, {0, 0, 0}, {255, 255, 255}, {100, 100, 100}, {7, 8, 9}, {50, 60, 70}});
  const QImage jpeg =
      Rgb3x2({{13, 18, 30}, {0, 0, 40}, {0, 255, 250}, {100, 100, 100}, {8, 8, 9}, {60, 55, 90}});
  // The largest of the three channel differences, not their sum: the first pixel differs by 3, 2
  // and 0, which gives 3, and the last by 10, 5 and 20, which gives 20.
  const int expected[6] = {3, 40, 255, 0, 1, 20};

  // The same pair with the original held as grey with a palette (as a grey JPEG
  // decodes) reads its palette's colours.
  QImage grey(3, 2, QImage::Format_Indexed8);
  grey.setColorTable({qRgb(0, 0, 0), qRgb(100, 100, 100)});
  // Each pixel holds index 1, which means grey 100. Reading the raw index as a colour would give 0
  // instead of 99 for the fourth pixel below, whose JPEG value is 1.
  grey.fill(1);
  const QImage fromGrey =
      Rgb3x2({{100, 90, 100}, {100, 100, 100}, {0, 100, 100}, {1, 1, 1}, {100, 100, 100}, {255, 0, 0}});
  const int expectedGrey[6] = {10, 0, 100, 99, 0, 155};

  struct Case {
    const QImage& a;
    const QImage& b;
    const int* errors;
  };
  for (const Case& c : {Case{original, jpeg, expected}, Case{grey, fromGrey, expectedGrey}}) {
    const QImage map = judge::ErrorMap(c.a, c.b);
    ASSERT_EQ(map.format(), QImage::Format_Indexed8);
    ASSERT_EQ(map.size(), QSize(3, 2));
    for (int amplification : {1, 4, 16}) {
      QImage shown = map;
      shown.setColorTable(judge::ErrorPalette(amplification));
      for (int i = 0; i < 6; ++i) {
        const int e = c.errors[i];
        EXPECT_EQ(map.pixelIndex(i % 3, i / 3), e) << "pixel " << i;
        // The map keeps the plain error, and the palette multiplies and clips it: at 16, an error
        // of 3 takes entry 48, while 20 would be 320 and takes entry 255.
        EXPECT_EQ(shown.pixel(i % 3, i / 3), judge::FalseColourScale()[std::min(255, e * amplification)])
            << "pixel " << i << " ×" << amplification;
      }
    }
  }
  // No error is black, a clipped one white, at every amplification.
  for (int amplification : {1, 4, 16}) {
    EXPECT_EQ(judge::ErrorPalette(amplification)[0] & 0xffffff, 0u);
    EXPECT_EQ(judge::ErrorPalette(amplification)[255] & 0xffffff, 0xffffffu);
  }
  // 16 × 16 = 256 is just past the end of the scale and so is clipped to white; at amplification 4
  // the same error reaches only entry 64.
  EXPECT_EQ(judge::ErrorPalette(16)[16] & 0xffffff, 0xffffffu);
  EXPECT_NE(judge::ErrorPalette(4)[16] & 0xffffff, 0xffffffu);
}

TEST(ErrorMap, RefusesPicturesOfTwoSizesAndStopsWhenCancelled) {
  // Both pictures have six pixels, so a check of the pixel count alone would not tell them apart.
  EXPECT_THROW(judge::ErrorMap(QImage(3, 2, QImage::Format_BGR888), QImage(2, 3, QImage::Format_BGR888)),
               std::invalid_argument);
  // The flag is set before the call, so even a picture as small as 8 by 8 must look at it at least
  // once before returning.
  std::atomic<bool> cancel{true};
  judge::Control control;
  control.cancel = &cancel;
  QImage a(8, 8, QImage::Format_BGR888);
  a.fill(Qt::white);
  EXPECT_THROW(judge::ErrorMap(a, a, control), judge::Cancelled);
}

TEST(FalseColourScale, RunsFromBlackThroughBlueAndYellowToWhiteEverBrighter) {
  const std::vector<QRgb>& scale = judge::FalseColourScale();
  ASSERT_EQ(scale.size(), 256u);
  EXPECT_EQ(scale[0] & 0xffffff, 0u);
  EXPECT_EQ(scale[255] & 0xffffff, 0xffffffu);
  for (int i = 1; i < 256; ++i)
    ASSERT_GT(Lightness(scale[i]), Lightness(scale[i - 1]) - 0.002) << "entry " << i;  // 8-bit rounding
  // The check above allows tiny steps back, and so would pass a flat stretch. Over 16 entries the
  // lightness has to rise by more than 0.02.
  for (int i = 16; i < 256; i += 16) ASSERT_GT(Lightness(scale[i]), Lightness(scale[i - 16]) + 0.02) << i;

  const QRgb blue = scale[60], yellow = scale[200];
  EXPECT_GT(qBlue(blue), qRed(blue));
  EXPECT_GT(qBlue(blue), qGreen(blue));
  EXPECT_GT(qRed(yellow), qBlue(yellow) + 40);
  EXPECT_GT(qGreen(yellow), qBlue(yellow) + 40);
}

TEST(ButteraugliMap, DistancesFallIntoTheirBands) {
  enum Band { Blue, Yellow, Red };
  struct Case {
    float distance;
    Band band;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The values sit on both sides of each limit: 1.0 is already yellow and 2.0 already red. A NaN,
  // which compares false with every number, must fall into the lowest band.
  const Case cases[] = {{0, Blue},       {0.5f, Blue}, {0.99f, Blue}, {1.0f, Yellow}, {1.5f, Yellow},
                        {1.99f, Yellow}, {2.0f, Red},  {3.5f, Red},   {1e6f, Red},    {nan, Blue}};
  std::vector<float> distances;
  for (const Case& c : cases) distances.push_back(c.distance);
  const QImage map = judge::ButteraugliMap(distances, 5, 2);
  for (int i = 0; i < 10; ++i) {
    const QRgb c = map.pixel(i % 5, i / 5);
    // Distance 0 is black, where blue is no larger than red, so a colour without red and green
    // counts as blue too. Yellow and red are then told apart by their green.
    Band band = qBlue(c) > qRed(c) || (qRed(c) == 0 && qGreen(c) == 0) ? Blue
                : qGreen(c) > 100                                      ? Yellow
                                                                       : Red;
    EXPECT_EQ(band, cases[i].band) << "distance " << cases[i].distance;
  }
  EXPECT_EQ(map.pixel(0, 0) & 0xffffff, 0u);  // no distance: black, as in the error map
  // Ten distances cannot fill 3 × 3 = 9 pixels, and a count that does not match the size is
  // refused.
  EXPECT_THROW(judge::ButteraugliMap(distances, 3, 3), std::invalid_argument);
}
