// SPDX-License-Identifier: GPL-3.0-or-later
#include "Formats.h"

#include <jxl/decode.h>
#include <jxl/encode.h>
#include <lcms2.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>

#include "Work.h"

namespace formats {

namespace {

// Writes and reads JPEG XL with libjxl, whose parallel work is handed to the program's shared
// pool. Encoding sets up the picture's facts, its colour, the metadata boxes and one frame, in
// that order, then drains the output into a growing buffer. Decoding follows the events libjxl
// reports: size, colour, request for a buffer, end. The colour event decides whether pixels land
// directly in an 8-bit picture or first in linear floats, which lcms2 then takes into the source's
// ICC profile.
constexpr int kDefaultEffort = 7;  // cjxl's
// The codestream's level 5, which every decoder must read.
constexpr long long kMaxSide = 1LL << 18;
// Both limits hold together: 16384 x 16384 just fits, and a picture 262144 wide may be at most
// 1024 high.
constexpr long long kMaxPixels = 1LL << 28;

using EncoderFree = ReleaseWith<JxlEncoderDestroy>;
using DecoderFree = ReleaseWith<JxlDecoderDestroy>;

// libjxl's work runs on the program's pool so that it shares the cores with every
// other computation. Its bytes do not depend on how many threads run.
JxlParallelRetCode PoolRunner(void*, void* jxl, JxlParallelRunInit init, JxlParallelRunFunction run,
                              uint32_t start, uint32_t end) {
  // A reversed range is an error, while an empty one succeeds without calling init or run.
  if (start > end) return JXL_PARALLEL_RET_RUNNER_ERROR;
  if (start == end) return 0;
  // The next value to hand out, shared by the workers: fetch_add gives each value to exactly one
  // of them, so a slow value does not hold up the rest.
  std::atomic<uint32_t> next{start};
  JxlParallelRetCode initialised = 0;
  // No more workers than values: 3 values on 8 cores ask for 3.
  const int want = int(std::min<uint32_t>(uint32_t(work::Cores()), end - start));
  work::Pool::Shared().Crew(
      want,
      [&](int worker, int) {
        // libjxl keeps separate state for each worker index, so the index passed on must stay
        // below the count that init was told.
        for (uint32_t value; (value = next.fetch_add(1)) < end;) run(jxl, value, size_t(worker));
      },
      [&](int workers) {
        // libjxl must accept the worker count before any run call. If it declines, moving next to
        // end leaves the loops nothing to take, and the failure is returned below.
        initialised = init(jxl, size_t(workers));
        if (initialised != 0) next = end;
      });
  return initialised == 0 ? 0 : JXL_PARALLEL_RET_RUNNER_ERROR;
}

// Rows as QImage keeps them: 3 bytes a pixel, each row padded to 4 bytes.
constexpr JxlPixelFormat kRgbRows = {3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 4};

// Linear sRGB as floats, rows packed.
constexpr JxlPixelFormat kLinearFloats = {3, JXL_TYPE_FLOAT, JXL_NATIVE_ENDIAN, 0};

// The rendering intent is not compared: it does not change what the pixel values mean here.
bool IsSrgbWith(const JxlColorEncoding& c, JxlTransferFunction transfer) {
  return c.color_space == JXL_COLOR_SPACE_RGB && c.white_point == JXL_WHITE_POINT_D65 &&
         c.primaries == JXL_PRIMARIES_SRGB && c.transfer_function == transfer;
}
bool IsSrgb(const JxlColorEncoding& c) { return IsSrgbWith(c, JXL_TRANSFER_FUNCTION_SRGB); }
bool IsLinearSrgb(const JxlColorEncoding& c) { return IsSrgbWith(c, JXL_TRANSFER_FUNCTION_LINEAR); }

// The ICC profile of the decoder's target; empty when it gives none.
std::vector<uint8_t> IccOf(JxlDecoder* d, JxlColorProfileTarget target) {
  // Asks for the size first, then fills a buffer of that size. If the second call fails the buffer
  // is emptied, so a caller never takes unfilled bytes for a profile.
  size_t size = 0;
  std::vector<uint8_t> icc;
  if (JxlDecoderGetICCProfileSize(d, &kRgbRows, target, &size) != JXL_DEC_SUCCESS || size == 0) return icc;
  icc.resize(size);
  if (JxlDecoderGetColorAsICCProfile(d, &kRgbRows, target, icc.data(), size) != JXL_DEC_SUCCESS) icc.clear();
  return icc;
}

// lcms2's profile and transform handles are both plain void pointers; a deleter type for each
// keeps one from being released as the other.
struct ProfileClose {
  void operator()(void* profile) const { cmsCloseProfile(profile); }
};
struct TransformClose {
  void operator()(void* transform) const { cmsDeleteTransform(transform); }
};

// Linear sRGB floats into 8-bit pixels in the given profile.
void IntoProfile(const std::vector<float>& linear, const std::vector<uint8_t>& icc, QImage& rgb) {
  // D65 white, sRGB's primaries and a gamma of 1.0 together describe the linear sRGB that the
  // decoder delivers.
  const cmsCIExyY d65 = {0.3127, 0.3290, 1.0};
  const cmsCIExyYTRIPLE srgbPrimaries = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
  cmsToneCurve* identity = cmsBuildGamma(nullptr, 1.0);
  cmsToneCurve* curves[3] = {identity, identity, identity};
  std::unique_ptr<void, ProfileClose> from(identity ? cmsCreateRGBProfile(&d65, &srgbPrimaries, curves) : nullptr);
  // The profile holds its own copies of the curve, and the three entries are one object, so it is
  // freed once, whether or not the profile was made.
  if (identity) cmsFreeToneCurve(identity);
  std::unique_ptr<void, ProfileClose> to(cmsOpenProfileFromMem(icc.data(), cmsUInt32Number(icc.size())));
  if (!from || !to) throw Error("JPEG XL: the colour profile cannot be used");
  // Float to float: lcms then keeps values beyond 0..1 that a source's wider gamut
  // gives in sRGB, instead of clipping them before they are back in the source's space.
  std::unique_ptr<void, TransformClose> transform(cmsCreateTransform(
      from.get(), TYPE_RGB_FLT, to.get(), TYPE_RGB_FLT, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE));
  if (!transform) throw Error("JPEG XL: the colour profile cannot be used");
  const size_t width = size_t(rgb.width());
  std::vector<float> row(width * 3);
  // Row by row, because the floats are packed while QImage pads its rows: a row 5 pixels wide is
  // 15 floats there but 16 bytes here.
  for (int y = 0; y < rgb.height(); ++y) {
    cmsDoTransform(transform.get(), linear.data() + size_t(y) * width * 3, row.data(), cmsUInt32Number(width));
    uint8_t* out = rgb.scanLine(y);
    // The clamp comes after the transform, when values are in the target space. Without it 1.02
    // would become 260 and wrap to 4 in a byte.
    for (size_t i = 0; i < row.size(); ++i) out[i] = uint8_t(std::lround(std::clamp(row[i], 0.0f, 1.0f) * 255));
  }
}

// JPEG XL through libjxl: cjxl's distance and effort, the program's pool as its runner.
class Jxl final : public Format {
 public:
  Jxl() : Format(Kind::Jxl, "jxl", "JPEG XL", ".jxl") {}
  std::vector<uint8_t> Encode(const QImage& picture, const Options& options) const override;
  Decoded Decode(const uint8_t* data, size_t size) const override;

 protected:
  std::string SizeRefusal(int width, int height) const override;
};

}  // namespace

std::string Jxl::SizeRefusal(int width, int height) const {
  if (width > kMaxSide || height > kMaxSide) return "JPEG XL holds at most 262144 pixels a side";
  // Widened before multiplying: two sides that pass the check above can give 2^36, more than an
  // int holds.
  if (static_cast<long long>(width) * height > kMaxPixels) return "JPEG XL holds at most 268,435,456 pixels";
  return {};
}

std::vector<uint8_t> Jxl::Encode(const QImage& picture, const Options& options) const {
  const std::string refusal = Refusal(picture, options);
  if (!refusal.empty()) throw Error(refusal);
  // Grey and indexed pictures become three channels here too, so one pixel description serves
  // every source.
  const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
  std::unique_ptr<JxlEncoder, EncoderFree> encoder(JxlEncoderCreate(nullptr));
  if (!encoder) throw Error("JPEG XL: out of memory");
  JxlEncoder* e = encoder.get();
  // Reads the encoder's error code when called, so it must be used while the encoder still lives
  // and before another call on it.
  const auto fail = [e](const char* what) {
    return Error(std::string("JPEG XL: ") + what + " (error " + std::to_string(int(JxlEncoderGetError(e))) + ")");
  };
  if (JxlEncoderSetParallelRunner(e, PoolRunner, nullptr) != JXL_ENC_SUCCESS) throw fail("no runner");

  JxlBasicInfo info;
  JxlEncoderInitBasicInfo(&info);
  info.xsize = uint32_t(rgb.width());
  info.ysize = uint32_t(rgb.height());
  info.bits_per_sample = 8;
  info.num_color_channels = 3;
  info.uses_original_profile = JXL_FALSE;  // lossy: coded in XYB
  if (JxlEncoderSetBasicInfo(e, &info) != JXL_ENC_SUCCESS) throw fail("the picture is refused");
  // Exactly one of the two colour calls below is made. libjxl wants it after the basic info and
  // before the frame.
  const bool hasIcc = options.markers && !options.markers->icc.empty();
  if (hasIcc) {
    if (JxlEncoderSetICCProfile(e, options.markers->icc.data(), options.markers->icc.size()) != JXL_ENC_SUCCESS)
      throw fail("the colour profile is refused");
  } else {
    JxlColorEncoding srgb;
    JxlColorEncodingSetToSRGB(&srgb, JXL_FALSE);
    // cjxl's choice for an sRGB picture.
    srgb.rendering_intent = JXL_RENDERING_INTENT_PERCEPTUAL;
    if (JxlEncoderSetColorEncoding(e, &srgb) != JXL_ENC_SUCCESS) throw fail("no colour encoding");
  }
  // Not const, since four zero bytes go in front: offset 0 says the TIFF header follows at once.
  // Empty EXIF stays empty, so no box holding only the offset is written.
  std::vector<uint8_t> exif = BareExif(options);
  const std::vector<uint8_t> xmp = BareXmp(options);
  // The Exif box starts with the offset of the TIFF header behind it.
  if (!exif.empty()) exif.insert(exif.begin(), 4, uint8_t{0});
  if (!exif.empty() || !xmp.empty()) {
    // Boxes must be announced before the first is added. Their type is exactly four characters,
    // hence the space after xml.
    if (JxlEncoderUseBoxes(e) != JXL_ENC_SUCCESS ||
        (!exif.empty() && JxlEncoderAddBox(e, "Exif", exif.data(), exif.size(), JXL_FALSE) != JXL_ENC_SUCCESS) ||
        (!xmp.empty() && JxlEncoderAddBox(e, "xml ", xmp.data(), xmp.size(), JXL_FALSE) != JXL_ENC_SUCCESS))
      throw fail("the metadata cannot be written");
    JxlEncoderCloseBoxes(e);
  }
  // The settings belong to the encoder and are released with it, so they have no owner here.
  JxlEncoderFrameSettings* frame = JxlEncoderFrameSettingsCreate(e, nullptr);
  if (!frame || JxlEncoderSetFrameDistance(frame, JxlDistance(options.quality)) != JXL_ENC_SUCCESS ||
      JxlEncoderFrameSettingsSetOption(frame, JXL_ENC_FRAME_SETTING_EFFORT,
                                       options.jxlEffort.value_or(kDefaultEffort)) != JXL_ENC_SUCCESS)
    throw fail("the options are refused");
  if (JxlEncoderAddImageFrame(frame, &kRgbRows, rgb.constBits(), size_t(rgb.sizeInBytes())) != JXL_ENC_SUCCESS)
    throw fail("the encoder failed");
  // Tells libjxl that the frame above was the last, so that the output can be completed.
  JxlEncoderCloseInput(e);

  // The buffer starts at 64 KiB and doubles when full: a file of 150 KiB takes 64, 128, then 256,
  // and is cut to size at the end.
  std::vector<uint8_t> bytes(64 * 1024);
  size_t used = 0;
  for (;;) {
    // Taken afresh each round, since the resize below may move the buffer; only the count in used
    // survives it.
    uint8_t* next = bytes.data() + used;
    size_t room = bytes.size() - used;
    const JxlEncoderStatus status = JxlEncoderProcessOutput(e, &next, &room);
    used = size_t(next - bytes.data());
    if (status == JXL_ENC_SUCCESS) break;
    if (status != JXL_ENC_NEED_MORE_OUTPUT) throw fail("the encoder failed");
    bytes.resize(bytes.size() * 2);
  }
  bytes.resize(used);
  return bytes;
}

Decoded Jxl::Decode(const uint8_t* data, size_t size) const {
  std::unique_ptr<JxlDecoder, DecoderFree> decoder(JxlDecoderCreate(nullptr));
  if (!decoder) throw Error("JPEG XL: out of memory");
  JxlDecoder* d = decoder.get();
  const Error damaged("JPEG XL: not a JPEG XL file, or a damaged one");
  // The stored orientation stays for the caller to apply, as for the other formats.
  if (JxlDecoderSubscribeEvents(d, JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING | JXL_DEC_FULL_IMAGE) !=
          JXL_DEC_SUCCESS ||
      JxlDecoderSetKeepOrientation(d, JXL_TRUE) != JXL_DEC_SUCCESS ||
      JxlDecoderSetParallelRunner(d, PoolRunner, nullptr) != JXL_DEC_SUCCESS ||
      JxlDecoderSetInput(d, data, size) != JXL_DEC_SUCCESS)
    throw damaged;
  // The whole file has been given. A file cut short therefore ends in a status that the default
  // branch turns into an error, instead of a wait for more.
  JxlDecoderCloseInput(d);
  Decoded decoded;
  QImage rgb;
  // Pixels coded in XYB from a source with an ICC profile come out in linear sRGB;
  // they are taken as floats and brought back into the source's profile, so that the
  // picture is in the same space as the one it was made from.
  std::vector<uint8_t> originalIcc;
  std::vector<float> linear;
  for (;;) {
    switch (JxlDecoderProcessInput(d)) {
      case JXL_DEC_BASIC_INFO: {
        JxlBasicInfo info;
        if (JxlDecoderGetBasicInfo(d, &info) != JXL_DEC_SUCCESS) throw damaged;
        // Checked before the sizes are narrowed to int and before memory is taken for them; the
        // product is formed in 64 bits.
        if (info.xsize > kMaxPictureSide || info.ysize > kMaxPictureSide ||
            (long long)info.xsize * info.ysize > kMaxPicturePixels)
          throw Error("JPEG XL: the picture is larger than the program holds");
        rgb = QImage(int(info.xsize), int(info.ysize), QImage::Format_RGB888);
        if (rgb.isNull()) throw Error("JPEG XL: out of memory");
        break;
      }
      case JXL_DEC_COLOR_ENCODING: {
        // Three outcomes. Pixels in sRGB leave the profile empty, which means sRGB to the caller.
        // Linear sRGB pixels from a source known only by its ICC profile keep that profile and
        // take the float path. Otherwise the pixels stay as they come and the profile describing
        // them is passed on.
        JxlColorEncoding original, target;
        const bool originalIsEncoded =
            JxlDecoderGetColorAsEncodedProfile(d, &kRgbRows, JXL_COLOR_PROFILE_TARGET_ORIGINAL, &original) ==
            JXL_DEC_SUCCESS;
        const bool targetIsEncoded =
            JxlDecoderGetColorAsEncodedProfile(d, &kRgbRows, JXL_COLOR_PROFILE_TARGET_DATA, &target) ==
            JXL_DEC_SUCCESS;
        if (targetIsEncoded && IsSrgb(target)) break;
        if (!originalIsEncoded && targetIsEncoded && IsLinearSrgb(target)) {
          originalIcc = IccOf(d, JXL_COLOR_PROFILE_TARGET_ORIGINAL);
          if (!originalIcc.empty()) break;
        }
        decoded.icc = IccOf(d, JXL_COLOR_PROFILE_TARGET_DATA);
        break;
      }
      case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
        if (rgb.isNull()) throw damaged;
        JxlDecoderStatus status;
        if (!originalIcc.empty()) {
          // Twelve bytes a pixel, so 4000 x 3000 takes 144 MB beside the 8-bit picture. libjxl
          // writes into the buffer during later calls, so it must not be resized or released
          // before the image is complete.
          linear.resize(size_t(rgb.width()) * rgb.height() * 3);
          status = JxlDecoderSetImageOutBuffer(d, &kLinearFloats, linear.data(), linear.size() * sizeof(float));
        } else {
          status = JxlDecoderSetImageOutBuffer(d, &kRgbRows, rgb.bits(), size_t(rgb.sizeInBytes()));
        }
        if (status != JXL_DEC_SUCCESS) throw damaged;
        break;
      }
      case JXL_DEC_FULL_IMAGE: break;
      case JXL_DEC_SUCCESS:
        // An end without basic info leaves no picture to return.
        if (rgb.isNull()) throw damaged;
        if (!originalIcc.empty()) {
          // Must run before the move below, which empties the profile it reads.
          IntoProfile(linear, originalIcc, rgb);
          decoded.icc = std::move(originalIcc);
        }
        decoded.picture = rgb.convertToFormat(QImage::Format_BGR888);
        return decoded;
      default: throw damaged;
    }
  }
}

const Format& JxlFormat() {
  // Made on the first call, and the language lets only one thread construct it.
  static const Jxl format;
  return format;
}

}  // namespace formats
