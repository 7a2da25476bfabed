// SPDX-License-Identifier: GPL-3.0-or-later
#include "ColourSpace.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <lcms2.h>

#include "MadeProfiles.h"

namespace colour {

namespace {

// Larger than any profile a camera or an editor writes; beyond it lies an attack.
constexpr size_t kMaxProfile = size_t{64} << 20;

void Quiet(cmsContext, cmsUInt32Number, const char*) {}

cmsContext NewContext() {
  cmsContext context = cmsCreateContext(nullptr, nullptr);
  if (context) cmsSetLogErrorHandlerTHR(context, Quiet);
  return context;
}

int ChannelsOf(cmsColorSpaceSignature space) {
  switch (space) {
    case cmsSigGrayData: return 1;
    case cmsSigRgbData: return 3;
    case cmsSigCmykData: return 4;
    default: return 0;
  }
}

int ChannelsOf(Layout layout) {
  switch (layout) {
    case Layout::Bgr8: return 3;
    case Layout::Grey8:
    case Layout::GreyAsBgr8: return 1;
    case Layout::Cmyk8:
    case Layout::InvertedCmyk8: return 4;
  }
  return 0;
}

cmsUInt32Number LcmsFormat(Layout layout) {
  switch (layout) {
    case Layout::Bgr8: return TYPE_BGR_8;
    case Layout::Grey8: return TYPE_GRAY_8;
    // The blue byte of each pixel read as grey; the other two are stepped over.
    case Layout::GreyAsBgr8: return COLORSPACE_SH(PT_GRAY) | CHANNELS_SH(1) | BYTES_SH(1) | EXTRA_SH(2);
    case Layout::Cmyk8: return TYPE_CMYK_8;
    case Layout::InvertedCmyk8: return TYPE_CMYK_8_REV;
  }
  return 0;
}

constexpr int kLayouts = 5;

uint32_t BigEndian32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// The profile's own size, its signature, and every tag of its table inside the bytes
// there are. lcms2 reads tags only when a transform needs them and may take a cut
// profile for a whole one.
bool Whole(const uint8_t* data, size_t size) {
  if (size < 132 || BigEndian32(data) > size || BigEndian32(data) < 132 || std::memcmp(data + 36, "acsp", 4) != 0)
    return false;
  const size_t declared = BigEndian32(data);
  const uint64_t count = BigEndian32(data + 128);
  if (132 + count * 12 > declared) return false;
  for (uint64_t i = 0; i < count; ++i) {
    const uint8_t* entry = data + 132 + i * 12;
    if (uint64_t{BigEndian32(entry + 4)} + BigEndian32(entry + 8) > declared) return false;
  }
  return true;
}

std::string Trimmed(const char* text) {
  std::string s(text);
  const auto notSpace = [](unsigned char c) { return c > ' '; };
  s.erase(s.begin(), std::find_if(s.begin(), s.end(), notSpace));
  s.erase(std::find_if(s.rbegin(), s.rend(), notSpace).base(), s.end());
  if (s.size() > 64) s.resize(64);
  return s;
}

}  // namespace

// One profile opened in a context of its own, with the transforms made from it so far.
// Transforms are made without lcms2's one-pixel cache, so threads may share them.
struct Engine {
  cmsContext context = nullptr;
  cmsHPROFILE profile = nullptr;
  int channels = 0;
  mutable std::mutex mutex;
  mutable cmsHPROFILE srgb = nullptr, linear = nullptr;
  mutable cmsHTRANSFORM transforms[kLayouts][2] = {};
  // For matrix-and-curves profiles, linear light is additive in the channels: what each
  // byte value of each channel contributes, so a pixel is three look-ups and sums
  // (lcms2's float pipeline is many times slower). Filled once, under the mutex.
  mutable std::vector<float> linearTable;  // [channel][value][R, G, B], black's share counted once
  mutable bool linearTableTried = false;

  Engine() = default;
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
  ~Engine() {
    for (auto& pair : transforms)
      for (cmsHTRANSFORM t : pair)
        if (t) cmsDeleteTransform(t);
    if (srgb) cmsCloseProfile(srgb);
    if (linear) cmsCloseProfile(linear);
    if (profile) cmsCloseProfile(profile);
    if (context) cmsDeleteContext(context);
  }

  // Null when lcms2 refuses to make it.
  cmsHTRANSFORM Transform(Layout layout, bool toLinear) const {
    if (ChannelsOf(layout) != channels) return nullptr;
    std::lock_guard<std::mutex> lock(mutex);
    cmsHTRANSFORM& slot = transforms[static_cast<int>(layout)][toLinear];
    if (slot) return slot;
    if (toLinear) {
      if (!linear) {
        const cmsCIExyY d65 = {0.3127, 0.3290, 1.0};
        const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
        cmsToneCurve* one = cmsBuildGamma(context, 1.0);
        cmsToneCurve* curves[3] = {one, one, one};
        if (one) linear = cmsCreateRGBProfileTHR(context, &d65, &primaries, curves);
        if (one) cmsFreeToneCurve(one);
      }
      // Float output keeps what lies outside sRGB's gamut; black needs no
      // compensation where both ends are matrices.
      if (linear)
        slot = cmsCreateTransformTHR(context, profile, LcmsFormat(layout), linear, TYPE_RGB_FLT,
                                     INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
    } else {
      if (!srgb) srgb = cmsCreate_sRGBProfileTHR(context);
      if (srgb)
        slot = cmsCreateTransformTHR(context, profile, LcmsFormat(layout), srgb, TYPE_BGR_8,
                                     INTENT_RELATIVE_COLORIMETRIC,
                                     cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_NOCACHE);
    }
    return slot;
  }

  // The table for 8-bit RGB or grey, or null when the profile is not a matrix one.
  const float* LinearTable(Layout layout) const {
    const int inputs = channels == 3 ? 3 : 1;
    if ((layout != Layout::Bgr8 && layout != Layout::Grey8 && layout != Layout::GreyAsBgr8) || channels > 3)
      return nullptr;
    cmsHTRANSFORM t = Transform(channels == 3 ? Layout::Bgr8 : Layout::Grey8, true);
    std::lock_guard<std::mutex> lock(mutex);
    if (!linearTableTried) {
      linearTableTried = true;
      if (t && cmsIsMatrixShaper(profile)) {
        // Each value of each channel alone, the others at 0; black is then in every
        // entry, and taken out of all but the first channel's.
        std::vector<uint8_t> in(size_t(inputs) * 256 * inputs, 0);
        for (int c = 0; c < inputs; ++c)
          for (int v = 0; v < 256; ++v) in[(size_t(c) * 256 + v) * inputs + (inputs == 3 ? 2 - c : 0)] = uint8_t(v);
        std::vector<float> out(size_t(inputs) * 256 * 3);
        cmsDoTransform(t, in.data(), out.data(), cmsUInt32Number(inputs * 256));
        for (int c = 1; c < inputs; ++c)
          for (int v = 0; v < 256; ++v)
            for (int k = 0; k < 3; ++k) out[(size_t(c) * 256 + v) * 3 + k] -= out[k];
        linearTable = std::move(out);
      }
    }
    return linearTable.empty() ? nullptr : linearTable.data();
  }
};

namespace {

// sRGB's own engine, for the scores of untagged pictures.
const Engine& SrgbEngine() {
  static const std::shared_ptr<Engine> engine = [] {
    auto e = std::make_shared<Engine>();
    e->context = NewContext();
    e->profile = cmsCreate_sRGBProfileTHR(e->context);
    e->channels = 3;
    return e;
  }();
  return *engine;
}

// The natural layout of pixels of a profile's kind.
Layout NaturalLayout(int channels) {
  return channels == 1 ? Layout::Grey8 : channels == 4 ? Layout::Cmyk8 : Layout::Bgr8;
}

// Whether the profile shows every colour of a grid as sRGB does, to within a level.
bool ShowsAsSrgb(const Engine& engine) {
  if (engine.channels == 4) return false;
  cmsHTRANSFORM t = engine.Transform(NaturalLayout(engine.channels), false);
  if (!t) return false;
  std::vector<uint8_t> in, out;
  if (engine.channels == 1) {
    for (int v = 0; v < 256; ++v) in.insert(in.end(), {uint8_t(v), uint8_t(v), uint8_t(v)});
  } else {
    for (int b = 0; b < 256; b += 15)
      for (int g = 0; g < 256; g += 15)
        for (int r = 0; r < 256; r += 15) in.insert(in.end(), {uint8_t(b), uint8_t(g), uint8_t(r)});
  }
  const size_t pixels = in.size() / 3;
  out.resize(in.size());
  if (engine.channels == 1) {
    std::vector<uint8_t> grey(pixels);
    for (size_t i = 0; i < pixels; ++i) grey[i] = in[3 * i];
    cmsDoTransform(t, grey.data(), out.data(), static_cast<cmsUInt32Number>(pixels));
  } else {
    cmsDoTransform(t, in.data(), out.data(), static_cast<cmsUInt32Number>(pixels));
  }
  for (size_t i = 0; i < in.size(); ++i)
    if (std::abs(int(in[i]) - int(out[i])) > 1) return false;
  return true;
}

// An RGB profile that shows R = G = B as the grey profile shows that grey: the grey
// one's tone curve, sampled, with sRGB's primaries and D65 white. Empty when lcms2
// cannot make it.
std::vector<uint8_t> GreyAsRgb(const Engine& engine, const std::string& name) {
  std::vector<uint8_t> result;
  cmsHPROFILE xyz = cmsCreateXYZProfileTHR(engine.context);
  cmsHTRANSFORM t = xyz ? cmsCreateTransformTHR(engine.context, engine.profile, TYPE_GRAY_8, xyz, TYPE_XYZ_DBL,
                                                INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE)
                        : nullptr;
  if (t) {
    uint8_t in[256];
    cmsCIEXYZ out[256];
    for (int v = 0; v < 256; ++v) in[v] = uint8_t(v);
    cmsDoTransform(t, in, out, 256);
    float values[256];
    const double white = out[255].Y > 0 ? out[255].Y : 1.0;
    for (int v = 0; v < 256; ++v) values[v] = float(std::clamp(out[v].Y / white, 0.0, 1.0));
    size_t size = 0;
    if (unsigned char* icc = lumesa_make_rgb_profile_tabulated(&lumesa_srgb_primaries, values, 256, name.c_str(), &size)) {
      result.assign(icc, icc + size);
      std::free(icc);
    }
    cmsDeleteTransform(t);
  }
  if (xyz) cmsCloseProfile(xyz);
  return result;
}

}  // namespace

std::string Describe(Note note) {
  switch (note) {
    case Note::None: return {};
    case Note::DamagedProfile: return "color profile damaged: shown as sRGB";
    case Note::ProfileTooLarge: return "color profile larger than 64 MB: shown as sRGB";
    case Note::UnusableProfile: return "color profile unusable (Lab, XYZ, named colors or a link): shown as sRGB";
    case Note::WrongChannels: return "color profile for another kind of picture: shown as sRGB";
    case Note::ProfileParts: return "color profile's JPEG parts missing or given twice: shown as sRGB";
    case Note::BadIccpChunk: return "PNG iCCP chunk unreadable (its compression): shown as sRGB";
    case Note::HdrTransfer: return "HDR transfer function (PQ or HLG) not supported: shown as sRGB";
    case Note::UnknownCodePoints: return "color code points not supported: shown as sRGB";
    case Note::BadChunks: return "PNG gAMA, cHRM or cICP chunk invalid: shown as sRGB";
  }
  return {};
}

ColourSpace::ColourSpace() = default;

ColourSpace ColourSpace::Ignored(Note note) {
  ColourSpace space;
  space.note_ = note;
  return space;
}

ColourSpace ColourSpace::FromIcc(const uint8_t* data, size_t size) {
  // lcms2 reads the header and tag table here and every tag when a transform is made.
  if (data && size > kMaxProfile) return Ignored(Note::ProfileTooLarge);
  if (!data || !Whole(data, size)) return Ignored(Note::DamagedProfile);
  auto engine = std::make_shared<Engine>();
  engine->context = NewContext();
  if (!engine->context) return Ignored(Note::UnusableProfile);
  size = BigEndian32(data);  // what follows the profile is not part of it
  engine->profile = cmsOpenProfileFromMemTHR(engine->context, data, static_cast<cmsUInt32Number>(size));
  if (!engine->profile) return Ignored(Note::DamagedProfile);
  // Links, abstract and named-colour profiles describe no pixels.
  const cmsProfileClassSignature cls = cmsGetDeviceClass(engine->profile);
  engine->channels = ChannelsOf(cmsGetColorSpace(engine->profile));
  if ((cls != cmsSigInputClass && cls != cmsSigDisplayClass && cls != cmsSigColorSpaceClass &&
       cls != cmsSigOutputClass) ||
      engine->channels == 0)
    return Ignored(Note::UnusableProfile);
  if (!engine->Transform(NaturalLayout(engine->channels), false)) return Ignored(Note::UnusableProfile);

  ColourSpace space;
  space.profile_.assign(data, data + size);
  space.origin_ = Origin::Profile;
  space.channels_ = engine->channels;
  if (ShowsAsSrgb(*engine)) return space;
  char text[256] = {};
  cmsGetProfileInfoASCII(engine->profile, cmsInfoDescription, "en", "US", text, sizeof text);
  space.name_ = Trimmed(text);
  if (space.name_.empty()) space.name_ = "ICC";
  if (space.channels_ == 1) space.greyAsRgb_ = GreyAsRgb(*engine, space.name_);
  space.engine_ = std::move(engine);
  return space;
}

ColourSpace ColourSpace::Made(unsigned char* icc, size_t size, Origin origin, const std::string& name) {
  ColourSpace space = FromIcc(icc, size);
  std::free(icc);
  space.origin_ = origin;
  if (!space.IsSrgb()) space.name_ = name;
  return space;
}

ColourSpace ColourSpace::FromCicp(unsigned primaries, unsigned transfer) {
  unsigned char* icc = nullptr;
  size_t size = 0;
  const char* name = nullptr;
  switch (lumesa_cicp_profile(primaries, transfer, &icc, &size, &name)) {
    case LUMESA_CICP_SRGB: {
      ColourSpace space;
      space.origin_ = Origin::Cicp;
      return space;
    }
    case LUMESA_CICP_PROFILE: return Made(icc, size, Origin::Cicp, name);
    case LUMESA_CICP_HDR: return Ignored(Note::HdrTransfer);
    default: return Ignored(Note::UnknownCodePoints);
  }
}

ColourSpace ColourSpace::FromPng(const PngColourChunks& chunks) {
  // A cICP chunk for RGB has matrix 0 and full range; any other is not a valid one.
  // An unusable chunk of a kind stops the search there: the lower ones were written
  // for readers that know no better, and the picture shows as sRGB with the reason.
  if (chunks.cicp && (*chunks.cicp)[2] == 0) {
    if ((*chunks.cicp)[3] != 1) return Ignored(Note::UnknownCodePoints);
    return FromCicp((*chunks.cicp)[0], (*chunks.cicp)[1]);
  }
  if (chunks.badCicp) return Ignored(Note::BadChunks);
  if (chunks.iccp) return FromIcc(*chunks.iccp).ForChannels(chunks.channels);
  if (chunks.badIccp) return Ignored(Note::BadIccpChunk);
  if (chunks.srgb) {
    ColourSpace space;
    space.origin_ = Origin::SrgbChunk;
    return space;
  }
  if (chunks.badGamma) return Ignored(Note::BadChunks);
  if (chunks.gamma == 0) return ColourSpace();
  // The chunk stores the encoding exponent; the profile needs the decoding one.
  const double gamma = 100000.0 / chunks.gamma;
  if (gamma < 0.2 || gamma > 10) return Ignored(Note::BadChunks);
  LumesaPrimaries primaries = lumesa_srgb_primaries;
  if (chunks.chrm) {
    double* xy[8] = {&primaries.white[0], &primaries.white[1], &primaries.red[0],  &primaries.red[1],
                     &primaries.green[0], &primaries.green[1], &primaries.blue[0], &primaries.blue[1]};
    for (int i = 0; i < 8; ++i) *xy[i] = (*chunks.chrm)[i] / 100000.0;
    for (int i = 0; i < 8; i += 2)
      if (*xy[i] < 0 || *xy[i + 1] <= 0 || *xy[i] + *xy[i + 1] > 1) return Ignored(Note::BadChunks);
  }
  if (lumesa_gamma_means_srgb(chunks.gamma / 100000.0, &primaries)) {
    ColourSpace space;
    space.origin_ = Origin::GammaChunks;
    return space;
  }
  const bool ownPrimaries = !lumesa_primaries_are_srgb(&primaries);
  char name[64];
  std::snprintf(name, sizeof name, ownPrimaries ? "gamma %.3g, own primaries" : "gamma %.3g", gamma);
  size_t size = 0;
  unsigned char* icc = lumesa_make_rgb_profile(&primaries, LUMESA_CURVE_GAMMA, gamma, name, &size);
  if (!icc) return Ignored(Note::BadChunks);
  ColourSpace space = Made(icc, size, Origin::GammaChunks, name);
  if (!space.IsSrgb()) {
    space.gamma_ = gamma;
    space.ownPrimaries_ = ownPrimaries;
  }
  return space;
}

ColourSpace ColourSpace::FromExif(uint32_t colorSpace, const std::string& interoperabilityIndex) {
  if (colorSpace != 0xFFFF || interoperabilityIndex.compare(0, 3, "R03") != 0) return ColourSpace();
  static const char kName[] = "Adobe RGB (1998)";
  size_t size = 0;
  unsigned char* icc =
      lumesa_make_rgb_profile(&lumesa_adobe_rgb, LUMESA_CURVE_GAMMA, LUMESA_ADOBE_RGB_GAMMA, kName, &size);
  if (!icc) return ColourSpace();
  return Made(icc, size, Origin::ExifAdobeRgb, kName);
}

std::vector<uint8_t> ColourSpace::ProfileToEmbed() const {
  if (IsSrgb() || channels_ == 4) return {};
  return channels_ == 1 ? greyAsRgb_ : profile_;
}

std::vector<uint8_t> ColourSpace::ProfileToWrite(bool carryMetadata) const {
  if (carryMetadata && IsSrgb() && origin_ == Origin::Profile && channels_ == 3) return profile_;
  return ProfileToEmbed();
}

ColourSpace ColourSpace::ForChannels(int channels) const {
  if (channels == channels_ || (IsSrgb() && profile_.empty())) return *this;
  return Ignored(Note::WrongChannels);
}

bool ColourSpace::Accepts(Layout layout) const { return ChannelsOf(layout) == channels_; }

bool ColourSpace::ToSrgb8(Layout layout, const uint8_t* src, ptrdiff_t srcStride, uint8_t* dst, ptrdiff_t dstStride,
                          int width, int height) const {
  if (width <= 0 || height <= 0) return true;
  if (!engine_) {
    if (layout != Layout::Bgr8) return false;
    for (int y = 0; y < height; ++y) std::memmove(dst + y * dstStride, src + y * srcStride, size_t(width) * 3);
    return true;
  }
  cmsHTRANSFORM t = engine_->Transform(layout, false);
  if (!t) return false;
  cmsDoTransformLineStride(t, src, dst, cmsUInt32Number(width), cmsUInt32Number(height), cmsUInt32Number(srcStride),
                           cmsUInt32Number(dstStride), 0, 0);
  return true;
}

bool ColourSpace::ToLinearSrgb(Layout layout, const uint8_t* src, ptrdiff_t srcStride, float* dst,
                               ptrdiff_t dstStride, int width, int height) const {
  if (width <= 0 || height <= 0) return true;
  const Engine& engine = engine_ ? *engine_ : SrgbEngine();
  if (const float* table = engine.LinearTable(layout)) {
    // Channel 0 of the table is red (or grey); rows hold B, G, R.
    const bool rgb = layout == Layout::Bgr8;
    const int step = layout == Layout::Grey8 ? 1 : 3;
    for (int y = 0; y < height; ++y) {
      const uint8_t* p = src + y * srcStride;
      float* o = dst + y * dstStride;
      for (int x = 0; x < width; ++x, p += step, o += 3) {
        const float* r = table + size_t(rgb ? p[2] : p[0]) * 3;
        if (rgb) {
          const float* g = table + (256 + size_t(p[1])) * 3;
          const float* b = table + (512 + size_t(p[0])) * 3;
          o[0] = r[0] + g[0] + b[0], o[1] = r[1] + g[1] + b[1], o[2] = r[2] + g[2] + b[2];
        } else {
          o[0] = r[0], o[1] = r[1], o[2] = r[2];
        }
      }
    }
    return true;
  }
  cmsHTRANSFORM t = engine.Transform(layout, true);
  if (!t) return false;
  cmsDoTransformLineStride(t, src, dst, cmsUInt32Number(width), cmsUInt32Number(height), cmsUInt32Number(srcStride),
                           cmsUInt32Number(dstStride * sizeof(float)), 0, 0);
  return true;
}

}  // namespace colour
