// SPDX-License-Identifier: GPL-3.0-or-later
#include "DiffMap.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "Pixels.h"

namespace judge {

namespace {
// Turns two pictures, or a list of distances, into 8-bit maps whose pixel values index a
// 256-colour table. ErrorMap and ButteraugliMap write one index per pixel, row by row, and attach
// the table that ErrorPalette or ButteraugliPalette builds. ErrorPalette picks its entries from a
// scale computed once through OKLab and then shared. Both maps look at the cancel flag every 64
// rows, so a cancelled run leaves by exception and returns no partial map.
constexpr double kPi = 3.14159265358979323846;

// OKLab to linear sRGB (the published matrices of the OKLab colour space).
std::array<double, 3> OklabToLinear(double L, double a, double b) {
  const double l = std::pow(L + 0.3963377774 * a + 0.2158037573 * b, 3);
  const double m = std::pow(L - 0.1055613458 * a - 0.0638541728 * b, 3);
  const double s = std::pow(L - 0.0894841775 * a - 1.2914855480 * b, 3);
  return {+4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s,
          -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s,
          -0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s};
}

int SrgbByte(double linear) {
  const double v = linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
  return std::clamp(static_cast<int>(std::lround(v * 255)), 0, 255);
}

// The small tolerance lets rounding in the matrices pass: white at full lightness can land a hair
// above 1. SrgbByte clamps what slips through.
bool InGamut(const std::array<double, 3>& rgb) {
  for (double c : rgb)
    if (c < -1e-9 || c > 1 + 1e-9) return false;
  return true;
}

double SmoothStep(double from, double to, double t) {
  const double x = std::clamp((t - from) / (to - from), 0.0, 1.0);
  return x * x * (3 - 2 * x);
}

// Lightness (OKLab L) rises with t, faster at first so that small errors show; the hue
// turns from blue through cyan and green to yellow; the chroma peaks in the middle and
// is cut back to what sRGB holds at that lightness, which leaves the lightness as it was.
QRgb ScaleColour(double t) {
  // Zero is kept apart so that no error is pure black, while index 1 already starts at a lightness
  // of about 0.10.
  const double lightness = t > 0 ? 0.08 + 0.92 * std::pow(t, 0.7) : 0.0;
  // The hue stays at 265 degrees up to t = 0.2, passes 185 at 0.5 and rests at 105 from 0.8 on.
  const double hue = (265 - 160 * SmoothStep(0.2, 0.8, t)) * kPi / 180;
  double chroma = 0.2 * std::sin(kPi * t);
  auto at = [&](double c) { return OklabToLinear(lightness, c * std::cos(hue), c * std::sin(hue)); };
  if (!InGamut(at(chroma))) {
    double low = 0, high = chroma;
    // Bisection keeps low inside the gamut (chroma 0 is a grey) and high outside; 30 halvings of
    // at most 0.2 leave an error below 1e-9.
    for (int i = 0; i < 30; ++i) {
      const double mid = (low + high) / 2;
      (InGamut(at(mid)) ? low : high) = mid;
    }
    chroma = low;
  }
  const auto rgb = at(chroma);
  return qRgb(SrgbByte(rgb[0]), SrgbByte(rgb[1]), SrgbByte(rgb[2]));
}

}  // namespace

const std::vector<QRgb>& FalseColourScale() {
  static const std::vector<QRgb> scale = [] {
    std::vector<QRgb> colours(256);
    for (int i = 0; i < 256; ++i) colours[i] = ScaleColour(i / 255.0);
    return colours;
  }();
  return scale;
}

QList<QRgb> ErrorPalette(int amplification) {
  const std::vector<QRgb>& scale = FalseColourScale();
  QList<QRgb> palette(256);
  // With amplification 4, error 10 takes entry 40 and errors from 64 up take entry 255; factors
  // below 1 count as 1.
  for (int e = 0; e < 256; ++e) palette[e] = scale[std::min(255, e * std::max(1, amplification))];
  return palette;
}

QImage ErrorMap(const QImage& original, const QImage& distorted, const Control& control) {
  CheckSameSize(original, distorted);
  const int width = original.width(), height = original.height();
  QImage map(width, height, QImage::Format_Indexed8);
  // QImage signals a failed allocation by a null image, but an empty picture is null too and must
  // pass.
  if (map.isNull() && width > 0 && height > 0) throw std::bad_alloc();
  map.setColorTable(ErrorPalette(1));
  const BgrRows a(original), b(distorted);
  // Each picture has its own scratch row because both rows are in use at once.
  std::vector<uint8_t> scratchA(size_t(width) * 3), scratchB(size_t(width) * 3);
  for (int y = 0; y < height; ++y) {
    if (y % 64 == 0) {
      control.ThrowIfCancelled();
      control.Report(double(y) / height);
    }
    const uint8_t* p = a.Row(y, scratchA.data());
    const uint8_t* q = b.Row(y, scratchB.data());
    uchar* out = map.scanLine(y);
    for (int x = 0; x < width; ++x) {
      // Samples (10, 20, 30) against (12, 15, 30) give 5; taking the maximum makes the channel
      // order irrelevant.
      int largest = 0;
      for (int c = 0; c < 3; ++c)
        largest = std::max(largest, std::abs(int(p[3 * x + c]) - int(q[3 * x + c])));
      out[x] = static_cast<uchar>(largest);
    }
  }
  control.Report(1);
  return map;
}

QImage ButteraugliMap(const std::vector<float>& distances, int width, int height, const Control& control) {
  // The signs are tested before the casts, since a negative side would become a huge size_t.
  if (width < 0 || height < 0 || distances.size() != size_t(width) * size_t(height))
    throw std::invalid_argument("the distance map does not fit the picture");
  QImage map(width, height, QImage::Format_Indexed8);
  if (map.isNull() && width > 0 && height > 0) throw std::bad_alloc();
  map.setColorTable(ButteraugliPalette());
  for (int y = 0; y < height; ++y) {
    if (y % 64 == 0) control.ThrowIfCancelled();
    const float* in = distances.data() + size_t(y) * width;
    uchar* out = map.scanLine(y);
    for (int x = 0; x < width; ++x) {
      // The cast truncates, so a distance just under 1 gives 31 and stays in the blue band; 1.5
      // gives 48, and 8 or more gives 255.
      const float d = in[x];
      // NaN and negative distances (none should come) read as no difference.
      out[x] = d > 0 ? static_cast<uchar>(std::min(255.0f, d * kButteraugliSteps)) : 0;
    }
  }
  return map;
}

QList<QRgb> ButteraugliPalette() {
  auto mix = [](QRgb from, QRgb to, double t) {
    auto channel = [t](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * t)); };
    return qRgb(channel(qRed(from), qRed(to)), channel(qGreen(from), qGreen(to)),
                channel(qBlue(from), qBlue(to)));
  };
  QList<QRgb> palette(256);
  // Blue fills entries 0 to 31, yellow 32 to 63 and red the rest. Red reaches full brightness at
  // entry 128, distance 4, and stays there.
  const int one = kButteraugliSteps, two = 2 * kButteraugliSteps, four = 4 * kButteraugliSteps;
  for (int i = 0; i < 256; ++i) {
    if (i < one)
      palette[i] = mix(qRgb(0, 0, 0), qRgb(40, 90, 255), double(i) / (one - 1));
    else if (i < two)
      palette[i] = mix(qRgb(150, 130, 0), qRgb(255, 235, 0), double(i - one) / (two - one - 1));
    else
      palette[i] = mix(qRgb(180, 0, 0), qRgb(255, 40, 40), std::min(1.0, double(i - two) / (four - two)));
  }
  return palette;
}

}  // namespace judge
