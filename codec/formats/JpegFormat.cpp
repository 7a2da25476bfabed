// SPDX-License-Identifier: GPL-3.0-or-later
#include "Formats.h"

#include "JpegPrepared.h"

namespace formats {

namespace {
// Puts the JPEG codec behind the Format seam. The shared options are folded into the codec's own:
// quality always replaces the one in options.jpeg, markers only when they are given. Encoding goes
// through Refusal first, and the codec's EJPEG leaves here as Error, so callers have one type to
// catch.
jpegcodec::Options JpegOptionsOf(const Options& options) {
  jpegcodec::Options jpeg = options.jpeg;
  jpeg.quality = options.quality;
  if (options.markers) jpeg.markers = options.markers;
  return jpeg;
}
// JPEG through the seam: the standard and compact encoders with their current bytes.
class Jpeg final : public Format {
 public:
  Jpeg() : Format(Kind::Jpeg, "jpeg", "JPEG", ".jpg") {}
  Promises PromisesFor(const Options& options) const override;
  std::vector<uint8_t> Encode(const QImage& picture, const Options& options) const override;
  Decoded Decode(const uint8_t* data, size_t size) const override;

 protected:
  std::string SizeRefusal(int width, int height) const override;
};

}  // namespace

Promises Jpeg::PromisesFor(const Options& options) const {
  Promises promises;
  // Asked with the same merged options that Encode uses, so the promise is about the settings
  // really written.
  promises.sizeBound = jpegcodec::PromisesFor(JpegOptionsOf(options)).floor;
  promises.regionPreview = true;
  return promises;
}

std::string Jpeg::SizeRefusal(int width, int height) const {
  // The frame header stores each side in 16 bits, so 65536 is the first size refused.
  if (width > 65535 || height > 65535) return "JPEG holds at most 65535 pixels a side";
  return {};
}

std::vector<uint8_t> Jpeg::Encode(const QImage& picture, const Options& options) const {
  const std::string refusal = Refusal(picture, options);
  if (!refusal.empty()) throw Error(refusal);
  try {
    return jpegcodec::Encode(picture, JpegOptionsOf(options));
  } catch (const EJPEG& error) {
    throw Error(error.Message());
  }
}

Decoded Jpeg::Decode(const uint8_t* data, size_t size) const {
  try {
    return {jpegcodec::Decode(data, size), {}};
  } catch (const EJPEG& error) {
    throw Error(error.Message());
  }
}

const Format& JpegFormat() {
  static const Jpeg format;
  return format;
}

}  // namespace formats
