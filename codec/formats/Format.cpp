// SPDX-License-Identifier: GPL-3.0-or-later
#include "Format.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Formats.h"
#include "JpegOptions.h"

namespace formats {

namespace {

// Checks encode options against a format and a picture, finds formats by kind or name, and
// translates the shared 1..100 quality into each library's own scale. Refusal is the gate an
// encoder passes first: it returns the text of the first problem met, and an empty string means
// the request may go on. The quality mappings clamp their input themselves, so they also hold for
// values that never went through that gate. The metadata helpers strip the prefixes JPEG markers
// carry, for containers that store the bare block.
std::string OutOfRange(const char* what, int value, int low, int high) {
  return std::string(what) + " " + std::to_string(value) + " is outside " + std::to_string(low) + ".." +
         std::to_string(high);
}

// The first choice that belongs to another format than this one, or nothing.
std::string ForeignChoice(const Options& options) {
  const Kind kind = options.kind;
  const char* shown = FormatOf(kind).Shown();
  auto foreign = [shown](const char* choice) { return std::string(choice) + " does not apply to " + shown; };
  if (options.webpMethod && kind != Kind::Webp) return foreign("the WebP method");
  if (options.avifSpeed && kind != Kind::Avif) return foreign("the AVIF speed");
  if (options.avifSubsampling && kind != Kind::Avif) return foreign("the AVIF subsampling");
  if (options.jxlEffort && kind != Kind::Jxl) return foreign("the JPEG XL effort");
  // Compares a copy with a default record after resetting the two fields that may differ, so a
  // change to another compared field counts as a JPEG choice.
  if (kind != Kind::Jpeg) {
    // JPEG's record at its defaults, apart from the quality and markers the seam holds.
    jpegcodec::Options jpeg = options.jpeg;
    jpeg.quality = jpegcodec::Options().quality;
    jpeg.markers = nullptr;
    if (jpeg != jpegcodec::Options()) return foreign("a JPEG encoder choice");
  }
  return {};
}

}  // namespace

// Ranges are checked before ownership, so a WebP method of 9 given to AVIF is reported as out of
// range, not as foreign. SizeRefusal comes last and sees only sides of at least 1.
std::string Format::Refusal(const QImage& picture, const Options& options) const {
  if (options.kind != Which()) return std::string("options for ") + FormatOf(options.kind).Shown() + " given to " + Shown();
  if (options.quality < 1 || options.quality > 100) return OutOfRange("quality", options.quality, 1, 100);
  if (options.webpMethod && (*options.webpMethod < 0 || *options.webpMethod > 6))
    return OutOfRange("WebP method", *options.webpMethod, 0, 6);
  if (options.avifSpeed && (*options.avifSpeed < 0 || *options.avifSpeed > 10))
    return OutOfRange("AVIF speed", *options.avifSpeed, 0, 10);
  if (options.jxlEffort && (*options.jxlEffort < 1 || *options.jxlEffort > 9))
    return OutOfRange("JPEG XL effort", *options.jxlEffort, 1, 9);
  std::string foreign = ForeignChoice(options);
  if (!foreign.empty()) return foreign;
  if (picture.isNull() || picture.width() < 1 || picture.height() < 1) return "an empty picture";
  return SizeRefusal(picture.width(), picture.height());
}

const Format& FormatOf(Kind kind) {
  switch (kind) {
    case Kind::Webp: return WebpFormat();
    case Kind::Avif: return AvifFormat();
    case Kind::Jxl: return JxlFormat();
    case Kind::Jpeg: break;
  }
  // Reached for JPEG and for a value outside the enumerators.
  return JpegFormat();
}

// The match is exact, case included; an unknown name gives null, which the caller has to check.
const Format* FormatNamed(const std::string& name) {
  for (Kind kind : kKinds)
    if (name == FormatOf(kind).Name()) return &FormatOf(kind);
  return nullptr;
}

float WebpQuality(int quality) { return float(std::clamp(quality, 1, 100)); }

// Turns the scale round, as a low quantizer means high quality, and adds 50 to round to nearest.
// Quality 100 gives 0, 50 gives 3200 / 100 = 32, and 1 gives 6287 / 100 = 62, so 63 is not
// reached.
int AvifQuantizer(int quality) { return ((100 - std::clamp(quality, 1, 100)) * 63 + 50) / 100; }

float JxlDistance(int quality) {
  const int q = std::clamp(quality, 1, 100);
  // Linear down to quality 30 (90 gives 1.0, 30 gives 6.4), then growing exponentially: 29 gives
  // about 6.59 and 5 about 22.0. From 4 down the formula passes 25 and the cap applies.
  const double distance =
      q >= 30 ? 0.1 + (100 - q) * 0.09 : 6.4 + std::pow(2.5, (30 - q) / 5.0) / 6.25;
  // The library takes no distance beyond 25; q100 stays lossy at the smallest distance.
  return float(std::min(distance, 25.0));
}

namespace {
// The block after a prefix JPEG's marker gives it, or the whole block without one.
std::vector<uint8_t> WithoutPrefix(const std::vector<uint8_t>& block, const char* prefix, size_t length) {
  // The size test comes first so memcmp stays within the block. It is strict, so a block holding
  // nothing but the prefix is returned unchanged.
  if (block.size() > length && std::memcmp(block.data(), prefix, length) == 0)
    return {block.begin() + long(length), block.end()};
  return block;
}
}  // namespace

std::vector<uint8_t> BareExif(const Options& options) {
  // Six separate characters with no terminator added, so sizeof is exactly the prefix length.
  static const char kPrefix[6] = {'E', 'x', 'i', 'f', 0, 0};
  if (!options.markers) return {};
  return WithoutPrefix(options.markers->exif, kPrefix, sizeof kPrefix);
}

std::vector<uint8_t> BareXmp(const Options& options) {
  static const char kPrefix[] = "http://ns.adobe.com/xap/1.0/";  // with its NUL
  // No markers gives an empty block, which the AVIF encoder takes as nothing to store.
  if (!options.markers) return {};
  return WithoutPrefix(options.markers->xmp, kPrefix, sizeof kPrefix);
}

}  // namespace formats
