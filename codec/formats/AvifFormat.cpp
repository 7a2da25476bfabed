// SPDX-License-Identifier: GPL-3.0-or-later
#include "Formats.h"

#include <avif/avif.h>

#include <memory>

namespace formats {

namespace {

// libaom's bytes depend on its thread count, so every encode uses this one, whatever
// the machine or the caller's threads.
constexpr int kEncodeThreads = 4;
constexpr int kDefaultSpeed = 6;  // avifenc's
// An AV1 frame's side, and the decoder's own limit on pixels: a file beyond it would
// be one the program could not read back.
constexpr long long kMaxSide = 65536;
// Kept as long long so the width times height product is compared in 64 bits. A file at the full
// side on both axes would hold 4,294,967,296 pixels, so this limit binds long before two full
// sides do.
constexpr long long kMaxPixels = AVIF_DEFAULT_IMAGE_SIZE_LIMIT;

using ImageFree = ReleaseWith<avifImageDestroy>;
using EncoderFree = ReleaseWith<avifEncoderDestroy>;
using DecoderFree = ReleaseWith<avifDecoderDestroy>;

avifPixelFormat PixelFormat(jpegcodec::Subsampling subsampling) {
  switch (subsampling) {
    case jpegcodec::Subsampling::S420: return AVIF_PIXEL_FORMAT_YUV420;
    case jpegcodec::Subsampling::S422: return AVIF_PIXEL_FORMAT_YUV422;
    // 4:4:4 leaves the switch and takes the final return, which also catches a value outside the
    // enumerators.
    case jpegcodec::Subsampling::S444: break;
  }
  return AVIF_PIXEL_FORMAT_YUV444;
}

std::string Failure(const char* what, avifResult result) {
  return std::string("AVIF: ") + what + ": " + avifResultToString(result);
}

// AVIF through libavif: libaom encodes, dav1d decodes, always on one fixed thread count.
class Avif final : public Format {
 public:
  Avif() : Format(Kind::Avif, "avif", "AVIF", ".avif") {}
  std::string Missing() const override;
  std::vector<uint8_t> Encode(const QImage& picture, const Options& options) const override;
  Decoded Decode(const uint8_t* data, size_t size) const override;

 protected:
  std::string SizeRefusal(int width, int height) const override;
};

}  // namespace

// Looks codecs up by capability with the automatic choice, so an encoder or decoder of whatever
// name will do. An empty string means both are there; with both absent, the encoder is the one
// reported.
std::string Avif::Missing() const {
  if (!avifCodecName(AVIF_CODEC_CHOICE_AUTO, AVIF_CODEC_FLAG_CAN_ENCODE))
    return "AVIF: the installed libavif has no AV1 encoder";
  if (!avifCodecName(AVIF_CODEC_CHOICE_AUTO, AVIF_CODEC_FLAG_CAN_DECODE))
    return "AVIF: the installed libavif has no AV1 decoder";
  return {};
}

std::string Avif::SizeRefusal(int width, int height) const {
  if (width > kMaxSide || height > kMaxSide) return "AVIF holds at most 65536 pixels a side";
  // The cast comes before the multiplication because two sides of 65536 pass the check above and
  // their product overflows an int. A 65536 x 4096 picture is exactly at the limit and is
  // accepted.
  if (static_cast<long long>(width) * height > kMaxPixels) return "AVIF holds at most 268,435,456 pixels";
  return {};
}

// Checks first, then fills an avifImage with colour description and metadata, converts the pixels
// into its YUV planes and encodes it as a single picture. Each failure found here leaves as Error.
// Since Missing asks for a decoder too, a libavif that can only encode is turned down.
std::vector<uint8_t> Avif::Encode(const QImage& picture, const Options& options) const {
  const std::string refusal = Refusal(picture, options);
  if (!refusal.empty()) throw Error(refusal);
  const std::string missing = Missing();
  if (!missing.empty()) throw Error(missing);

  // Three bytes a pixel in R, G, B order, the layout declared to libavif below; any alpha is
  // dropped here. This copy must live until the conversion to YUV is done, as pixels only points
  // into it.
  const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
  const avifPixelFormat layout = PixelFormat(options.avifSubsampling.value_or(jpegcodec::Subsampling::S444));
  std::unique_ptr<avifImage, ImageFree> image(avifImageCreate(uint32_t(rgb.width()), uint32_t(rgb.height()), 8, layout));
  if (!image) throw Error("AVIF: out of memory");
  const std::vector<uint8_t> exif = BareExif(options);
  const bool hasIcc = options.markers && !options.markers->icc.empty();
  // Without a profile the pixels are sRGB and the file says so; with one, the profile
  // decides and the coded primaries and transfer stay unspecified.
  image->colorPrimaries = hasIcc ? AVIF_COLOR_PRIMARIES_UNSPECIFIED : AVIF_COLOR_PRIMARIES_BT709;
  image->transferCharacteristics = hasIcc ? AVIF_TRANSFER_CHARACTERISTICS_UNSPECIFIED : AVIF_TRANSFER_CHARACTERISTICS_SRGB;
  // Set with or without a profile, and before avifImageRGBToYUV, which picks its conversion from
  // the image's matrix and range. Changing either afterwards would label the planes with values
  // they were not made with.
  image->matrixCoefficients = AVIF_MATRIX_COEFFICIENTS_BT601;
  image->yuvRange = AVIF_RANGE_FULL;
  if (hasIcc) avifImageSetProfileICC(image.get(), options.markers->icc.data(), options.markers->icc.size());
  // libavif reads the orientation from the EXIF and stores it as irot/imir too.
  if (!exif.empty()) avifImageSetMetadataExif(image.get(), exif.data(), exif.size());
  const std::vector<uint8_t> xmp = BareXmp(options);
  if (!xmp.empty()) avifImageSetMetadataXMP(image.get(), xmp.data(), xmp.size());

  avifRGBImage pixels;
  // Takes width, height and depth from the image and presets an RGBA layout, so it has to run
  // before the fields below are set, or it would overwrite them.
  avifRGBImageSetDefaults(&pixels, image.get());
  pixels.format = AVIF_RGB_FORMAT_RGB;
  pixels.depth = 8;
  // The field is not const, but this conversion only reads the pixels; constBits also keeps Qt
  // from detaching a copy.
  pixels.pixels = const_cast<uint8_t*>(rgb.constBits());
  // Qt pads each row to a multiple of four bytes: at width 5 a row has 15 bytes of pixels but a
  // stride of 16.
  pixels.rowBytes = uint32_t(rgb.bytesPerLine());
  avifResult result = avifImageRGBToYUV(image.get(), &pixels);
  if (result != AVIF_RESULT_OK) throw Error(Failure("colour conversion", result));

  std::unique_ptr<avifEncoder, EncoderFree> encoder(avifEncoderCreate());
  if (!encoder) throw Error("AVIF: out of memory");
  encoder->maxThreads = kEncodeThreads;
  encoder->speed = options.avifSpeed.value_or(kDefaultSpeed);
  // Equal bounds leave the encoder a single quantizer, so the quality alone fixes it.
  encoder->minQuantizer = encoder->maxQuantizer = AvifQuantizer(options.quality);
  // Starts empty so that freeing it is valid even when the encoder fails before writing a byte.
  avifRWData output = AVIF_DATA_EMPTY;
  result = avifEncoderWrite(encoder.get(), image.get(), &output);
  if (result != AVIF_RESULT_OK) {
    // No smart pointer holds this buffer, so it is released by hand before the throw.
    avifRWDataFree(&output);
    throw Error(Failure("the encoder failed", result));
  }
  std::vector<uint8_t> bytes(output.data, output.data + output.size);
  avifRWDataFree(&output);
  return bytes;
}

// Decodes into a separate avifImage, then converts its planes straight into a QImage's memory.
// Only the pixels and the ICC profile are handed back.
Decoded Avif::Decode(const uint8_t* data, size_t size) const {
  std::unique_ptr<avifDecoder, DecoderFree> decoder(avifDecoderCreate());
  std::unique_ptr<avifImage, ImageFree> image(avifImageCreateEmpty());
  if (!decoder || !image) throw Error("AVIF: out of memory");
  // dav1d is asked for by name when it is built in. Otherwise codecChoice keeps its automatic
  // default, provided some decoder exists.
  if (avifCodecName(AVIF_CODEC_CHOICE_DAV1D, AVIF_CODEC_FLAG_CAN_DECODE)) decoder->codecChoice = AVIF_CODEC_CHOICE_DAV1D;
  else if (!avifCodecName(AVIF_CODEC_CHOICE_AUTO, AVIF_CODEC_FLAG_CAN_DECODE))
    throw Error("AVIF: the installed libavif has no AV1 decoder");
  decoder->maxThreads = kEncodeThreads;
  avifResult result = avifDecoderReadMemory(decoder.get(), image.get(), data, size);
  if (result != AVIF_RESULT_OK) throw Error(Failure("cannot decode", result));

  QImage rgb(int(image->width), int(image->height), QImage::Format_RGB888);
  // QImage reports a failed allocation as a null image, which must be caught before bits() is used
  // as the target.
  if (rgb.isNull()) throw Error("AVIF: out of memory");
  avifRGBImage pixels;
  avifRGBImageSetDefaults(&pixels, image.get());
  pixels.format = AVIF_RGB_FORMAT_RGB;
  pixels.depth = 8;
  pixels.pixels = rgb.bits();
  pixels.rowBytes = uint32_t(rgb.bytesPerLine());
  result = avifImageYUVToRGB(image.get(), &pixels);
  if (result != AVIF_RESULT_OK) throw Error(Failure("colour conversion", result));
  Decoded decoded;
  // The result is stored in B, G, R byte order, unlike the R, G, B buffer libavif filled.
  decoded.picture = rgb.convertToFormat(QImage::Format_BGR888);
  decoded.icc.assign(image->icc.data, image->icc.data + image->icc.size);
  return decoded;
}

// Built on the first call and kept until the program exits, so callers may hold on to the
// reference; C++ makes this first construction thread-safe.
const Format& AvifFormat() {
  static const Avif format;
  return format;
}

}  // namespace formats
