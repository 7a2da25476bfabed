// SPDX-License-Identifier: GPL-3.0-or-later
#include "Formats.h"

#include <jxl/decode.h>
#include <jxl/encode.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>

#include "Work.h"

namespace formats {

namespace {

constexpr int kDefaultEffort = 7;  // cjxl's
// The codestream's level 5, which every decoder must read.
constexpr long long kMaxSide = 1LL << 18;
constexpr long long kMaxPixels = 1LL << 28;

using EncoderFree = ReleaseWith<JxlEncoderDestroy>;
using DecoderFree = ReleaseWith<JxlDecoderDestroy>;

// libjxl's work runs on the program's pool so that it shares the cores with every
// other computation. Its bytes do not depend on how many threads run.
JxlParallelRetCode PoolRunner(void*, void* jxl, JxlParallelRunInit init, JxlParallelRunFunction run,
                              uint32_t start, uint32_t end) {
  if (start > end) return JXL_PARALLEL_RET_RUNNER_ERROR;
  if (start == end) return 0;
  std::atomic<uint32_t> next{start};
  JxlParallelRetCode initialised = 0;
  const int want = int(std::min<uint32_t>(uint32_t(work::Cores()), end - start));
  work::Pool::Shared().Crew(
      want,
      [&](int worker, int) {
        for (uint32_t value; (value = next.fetch_add(1)) < end;) run(jxl, value, size_t(worker));
      },
      [&](int workers) {
        initialised = init(jxl, size_t(workers));
        if (initialised != 0) next = end;
      });
  return initialised == 0 ? 0 : JXL_PARALLEL_RET_RUNNER_ERROR;
}

// Rows as QImage keeps them: 3 bytes a pixel, each row padded to 4 bytes.
constexpr JxlPixelFormat kRgbRows = {3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 4};

bool IsSrgb(const JxlColorEncoding& c) {
  return c.color_space == JXL_COLOR_SPACE_RGB && c.white_point == JXL_WHITE_POINT_D65 &&
         c.primaries == JXL_PRIMARIES_SRGB && c.transfer_function == JXL_TRANSFER_FUNCTION_SRGB;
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
  if (static_cast<long long>(width) * height > kMaxPixels) return "JPEG XL holds at most 268,435,456 pixels";
  return {};
}

std::vector<uint8_t> Jxl::Encode(const QImage& picture, const Options& options) const {
  const std::string refusal = Refusal(picture, options);
  if (!refusal.empty()) throw Error(refusal);
  const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
  std::unique_ptr<JxlEncoder, EncoderFree> encoder(JxlEncoderCreate(nullptr));
  if (!encoder) throw Error("JPEG XL: out of memory");
  JxlEncoder* e = encoder.get();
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
  std::vector<uint8_t> exif = BareExif(options);
  if (!exif.empty()) {
    // The Exif box starts with the offset of the TIFF header behind it.
    exif.insert(exif.begin(), 4, uint8_t{0});
    if (JxlEncoderUseBoxes(e) != JXL_ENC_SUCCESS ||
        JxlEncoderAddBox(e, "Exif", exif.data(), exif.size(), JXL_FALSE) != JXL_ENC_SUCCESS)
      throw fail("the EXIF cannot be written");
    JxlEncoderCloseBoxes(e);
  }
  JxlEncoderFrameSettings* frame = JxlEncoderFrameSettingsCreate(e, nullptr);
  if (!frame || JxlEncoderSetFrameDistance(frame, JxlDistance(options.quality)) != JXL_ENC_SUCCESS ||
      JxlEncoderFrameSettingsSetOption(frame, JXL_ENC_FRAME_SETTING_EFFORT,
                                       options.jxlEffort.value_or(kDefaultEffort)) != JXL_ENC_SUCCESS)
    throw fail("the options are refused");
  if (JxlEncoderAddImageFrame(frame, &kRgbRows, rgb.constBits(), size_t(rgb.sizeInBytes())) != JXL_ENC_SUCCESS)
    throw fail("the encoder failed");
  JxlEncoderCloseInput(e);

  std::vector<uint8_t> bytes(64 * 1024);
  size_t used = 0;
  for (;;) {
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
  JxlDecoderCloseInput(d);
  Decoded decoded;
  QImage rgb;
  for (;;) {
    switch (JxlDecoderProcessInput(d)) {
      case JXL_DEC_BASIC_INFO: {
        JxlBasicInfo info;
        if (JxlDecoderGetBasicInfo(d, &info) != JXL_DEC_SUCCESS) throw damaged;
        if (info.xsize > kMaxPictureSide || info.ysize > kMaxPictureSide ||
            (long long)info.xsize * info.ysize > kMaxPicturePixels)
          throw Error("JPEG XL: the picture is larger than the program holds");
        rgb = QImage(int(info.xsize), int(info.ysize), QImage::Format_RGB888);
        if (rgb.isNull()) throw Error("JPEG XL: out of memory");
        break;
      }
      case JXL_DEC_COLOR_ENCODING: {
        JxlColorEncoding encoding;
        if (JxlDecoderGetColorAsEncodedProfile(d, &kRgbRows, JXL_COLOR_PROFILE_TARGET_DATA, &encoding) ==
                JXL_DEC_SUCCESS &&
            IsSrgb(encoding))
          break;
        size_t iccSize = 0;
        if (JxlDecoderGetICCProfileSize(d, &kRgbRows, JXL_COLOR_PROFILE_TARGET_DATA, &iccSize) == JXL_DEC_SUCCESS) {
          decoded.icc.resize(iccSize);
          if (JxlDecoderGetColorAsICCProfile(d, &kRgbRows, JXL_COLOR_PROFILE_TARGET_DATA, decoded.icc.data(),
                                             iccSize) != JXL_DEC_SUCCESS)
            decoded.icc.clear();
        }
        break;
      }
      case JXL_DEC_NEED_IMAGE_OUT_BUFFER:
        if (rgb.isNull() || JxlDecoderSetImageOutBuffer(d, &kRgbRows, rgb.bits(), size_t(rgb.sizeInBytes())) !=
                                JXL_DEC_SUCCESS)
          throw damaged;
        break;
      case JXL_DEC_FULL_IMAGE: break;
      case JXL_DEC_SUCCESS:
        if (rgb.isNull()) throw damaged;
        decoded.picture = rgb.convertToFormat(QImage::Format_BGR888);
        return decoded;
      default: throw damaged;
    }
  }
}

const Format& JxlFormat() {
  static const Jxl format;
  return format;
}

}  // namespace formats
