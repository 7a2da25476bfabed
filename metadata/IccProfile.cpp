// SPDX-License-Identifier: GPL-3.0-or-later
#include "IccProfile.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace metadata {

namespace {

// Judges an ICC profile from its raw bytes in two stages. The size, signature and tag table are
// checked first, so that every table entry and the data it points to lie inside the declared size.
// Only then are tags looked up by signature and their colorants and tone curves compared
// numerically with sRGB's. The lookups and readers do no bounds check against the buffer
// themselves, so they must not run before the first stage has passed. Tags point into the caller's
// bytes and own nothing.
constexpr size_t kHeader = 128;

uint32_t Be32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | p[3];
}
uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
double S15Fixed16(const uint8_t* p) { return static_cast<int32_t>(Be32(p)) / 65536.0; }
bool Is(const uint8_t* p, const char* sig) { return std::memcmp(p, sig, 4) == 0; }

struct Tag {
  const uint8_t* data = nullptr;
  size_t size = 0;
};

struct Profile {
  const uint8_t* data;
  uint32_t count;

  // The first entry with the signature wins. An absent tag comes back with null data and size 0,
  // which the readers' size checks turn away before touching the data.
  Tag Find(const char* sig) const {
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* entry = data + kHeader + 4 + 12 * static_cast<size_t>(i);
      if (Is(entry, sig)) return {data + Be32(entry + 4), Be32(entry + 8)};
    }
    return {};
  }
};

// The colorants of sRGB adapted to the D50 connection space (Bradford), as every
// sRGB profile records them, and the tolerance that covers their rounding.
constexpr double kSrgbColorants[3][3] = {
    {0.4360747, 0.2225045, 0.0139322}, {0.3850649, 0.7168786, 0.0971045}, {0.1430804, 0.0606169, 0.7141733}};
constexpr double kColorantTolerance = 0.002;
// Tone curves are compared in linear light; a pure 2.2 gamma differs by 0.0037.
constexpr double kCurveTolerance = 0.0015;

double SrgbToLinear(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }

bool ColorantIs(const Tag& tag, const double (&xyz)[3]) {
  // Eight bytes precede three four-byte numbers, hence 20.
  if (tag.size < 20 || !Is(tag.data, "XYZ ")) return false;
  for (int i = 0; i < 3; ++i) {
    if (std::fabs(S15Fixed16(tag.data + 8 + 4 * i) - xyz[i]) > kColorantTolerance) return false;
  }
  return true;
}

// The curve's output for input v (0..1); NaN when the tag is no curve we read.
double EvaluateCurve(const Tag& tag, double v) {
  if (tag.size < 12) return NAN;
  if (Is(tag.data, "curv")) {
    const uint32_t n = Be32(tag.data + 8);
    if (n < 2 || (tag.size - 12) / 2 < n) return NAN;  // identity and pure gammas are not sRGB
    const double position = v * (n - 1);
    // The cap keeps i + 1 inside the table at v = 1: with n = 1024 the position is 1023, i becomes
    // 1022 and f is 1, which yields the last entry.
    const uint32_t i = std::min<uint32_t>(static_cast<uint32_t>(position), n - 2);
    const double f = position - i;
    const double a = Be16(tag.data + 12 + 2 * i), b = Be16(tag.data + 14 + 2 * i);
    return (a + (b - a) * f) / 65535.0;
  }
  if (Is(tag.data, "para")) {
    static const int kParams[5] = {1, 3, 4, 5, 7};
    const int type = Be16(tag.data + 8);
    if (type > 4 || tag.size < 12 + 4 * static_cast<size_t>(kParams[type])) return NAN;
    double p[7] = {0, 1, 0, 0, 0, 0, 0};
    for (int i = 0; i < kParams[type]; ++i) p[i] = S15Fixed16(tag.data + 12 + 4 * i);
    const double g = p[0], a = p[1], b = p[2], c = p[3], d = p[4], e = p[5], f = p[6];
    // A base at or below zero gives 0, as pow could return NaN or infinity there.
    auto power = [g](double x) { return x > 0 ? std::pow(x, g) : 0.0; };
    switch (type) {
      case 0:
        return power(v);
      case 1:
        return a != 0 && v >= -b / a ? power(a * v + b) : 0.0;
      case 2:
        return a != 0 && v >= -b / a ? power(a * v + b) + c : c;
      case 3:
        return v >= d ? power(a * v + b) : c * v;
      default:
        return v >= d ? power(a * v + b) + e : c * v + f;
    }
  }
  return NAN;
}

bool CurveIsSrgb(const Tag& tag) {
  for (int i = 0; i <= 64; ++i) {
    const double v = i / 64.0;
    const double y = EvaluateCurve(tag, v);
    // Written as a negated <= so that NaN, the mark of an unreadable curve, fails too.
    if (!(std::fabs(y - SrgbToLinear(v)) <= kCurveTolerance)) return false;
  }
  return true;
}

bool IsSrgb(const Profile& profile) {
  if (!Is(profile.data + 20, "XYZ ")) return false;
  // Lookup tables take precedence over the matrix in colour management, and may say
  // anything.
  for (const char* lut : {"A2B0", "A2B1", "A2B2", "B2A0", "B2A1", "B2A2"}) {
    if (profile.Find(lut).data) return false;
  }
  if (!ColorantIs(profile.Find("rXYZ"), kSrgbColorants[0]) ||
      !ColorantIs(profile.Find("gXYZ"), kSrgbColorants[1]) ||
      !ColorantIs(profile.Find("bXYZ"), kSrgbColorants[2]))
    return false;
  return CurveIsSrgb(profile.Find("rTRC")) && CurveIsSrgb(profile.Find("gTRC")) &&
         CurveIsSrgb(profile.Find("bTRC"));
}

}  // namespace

IccFacts InspectIcc(const uint8_t* data, size_t size) {
  IccFacts facts;
  if (!data || size < kHeader + 4) return facts;
  const size_t declared = Be32(data);
  if (declared < kHeader + 4 || declared > size || !Is(data + 36, "acsp")) return facts;
  const uint32_t count = Be32(data + kHeader);
  // Dividing the room left avoids multiplying an unchecked count: 156 declared bytes leave 24,
  // enough for two entries.
  if (count > (declared - kHeader - 4) / 12) return facts;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* entry = data + kHeader + 4 + 12 * static_cast<size_t>(i);
    // Held in 64 bits because the sum of two 32-bit values could wrap and pass the check.
    const uint64_t offset = Be32(entry + 4), length = Be32(entry + 8);
    if (offset + length > declared) return facts;
  }
  facts.whole = true;
  facts.size = declared;
  facts.rgb = Is(data + 16, "RGB ");
  facts.srgb = facts.rgb && IsSrgb(Profile{data, count});
  return facts;
}

}  // namespace metadata
