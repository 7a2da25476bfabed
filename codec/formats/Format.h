// SPDX-License-Identifier: GPL-3.0-or-later
// Every format the program writes behind one seam: encode a picture with the format's
// own choices to bytes, decode those bytes with the format's own decoder to the
// picture a pane shows, and say what the format can promise. The command line, the
// batch engine, the judge and the window call this, never a codec library directly.
// Widget-free.
#pragma once

#include <QImage>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Exceptions.h"
#include "JpegCodec.h"

namespace formats {

enum class Kind { Jpeg, Webp, Avif, Jxl };

// Every choice that decides a file's bytes. quality (1..100) is the slider's, mapped
// onto each library as its own command-line tool maps it. A choice left empty takes
// the format's default; a choice given for a format it does not belong to is refused
// (Refusal), never silently ignored.
struct Options {
  Kind kind = Kind::Jpeg;
  int quality = 90;
  // JPEG's own choices (its quality field is ignored: quality above holds).
  jpegcodec::Options jpeg;
  std::optional<int> webpMethod;                         // 0..6, default 4
  std::optional<int> avifSpeed;                          // 0..10, default 6
  std::optional<jpegcodec::Subsampling> avifSubsampling;  // default 4:4:4
  std::optional<int> jxlEffort;                          // 1..9, default 7
  // The source's EXIF, ICC profile and XMP; for JPEG, when given, in place of
  // jpeg.markers.
  std::shared_ptr<const jpegcodec::Markers> markers;
};

// What a format's encoder can promise beyond its bytes.
struct Promises {
  // A cheap size that no file at this quality or above falls below.
  bool sizeBound = false;
  // The visible part of a picture encoded alone is a fair preview of the whole encode.
  bool regionPreview = false;
};

// A picture the format refused or a library failure; the message is for a user.
class Error : public Exception {
 public:
  explicit Error(const std::string& message) : Exception(message) {}
};

// A decoded file: 24-bit pixels (Format_BGR888; a grey JPEG gives Format_Indexed8 as
// its decoder does) and the colour profile they are in (empty: sRGB). A stored
// orientation is not applied: the caller applies it as it does for JPEG.
struct Decoded {
  QImage picture;
  std::vector<uint8_t> icc;
};

class Format {
 public:
  Format(Kind kind, const char* name, const char* shown, const char* extension)
      : kind_(kind), name_(name), shown_(shown), extension_(extension) {}
  virtual ~Format() = default;
  Format(const Format&) = delete;
  Format& operator=(const Format&) = delete;

  Kind Which() const { return kind_; }
  // The command line's and settings' name: jpeg, webp, avif, jxl.
  const char* Name() const { return name_; }
  // What a user reads: JPEG, WebP, AVIF, JPEG XL.
  const char* Shown() const { return shown_; }
  // With its dot: .jpg, .webp, .avif, .jxl.
  const char* Extension() const { return extension_; }
  // Every format can encode the visible part alone; only some bound a size.
  virtual Promises PromisesFor(const Options& options) const {
    (void)options;
    return {false, true};
  }
  // Why the installed libraries cannot write this format; empty when they can.
  virtual std::string Missing() const { return {}; }
  // Why this picture with these options cannot be written; empty when it can. Checks
  // the options (their ranges, and choices that belong to another format), then the
  // picture's size against the format's limits.
  std::string Refusal(const QImage& picture, const Options& options) const;
  // The file's bytes. The same picture and options give the same bytes on every
  // machine, whatever thread asks. Throws Error (with Refusal's message too).
  virtual std::vector<uint8_t> Encode(const QImage& picture, const Options& options) const = 0;
  // Decodes bytes of this format. Throws Error.
  virtual Decoded Decode(const uint8_t* data, size_t size) const = 0;

 protected:
  // The format's own size limit; empty when the picture fits.
  virtual std::string SizeRefusal(int width, int height) const = 0;

 private:
  Kind kind_;
  const char *name_, *shown_, *extension_;
};

// The format of a kind; every kind has one, alive for the whole program.
const Format& FormatOf(Kind kind);
// The format of a command-line name; null for an unknown name.
const Format* FormatNamed(const std::string& name);
// Every kind, in the order the program offers them.
constexpr Kind kKinds[] = {Kind::Jpeg, Kind::Webp, Kind::Avif, Kind::Jxl};

// The slider's quality as each library's own tool reads it.
float WebpQuality(int quality);   // cwebp -q
int AvifQuantizer(int quality);   // 0 (best) .. 63
float JxlDistance(int quality);   // cjxl 0.7's distance, lossy at 100

// EXIF as the formats other than JPEG store it: the TIFF structure alone, without the
// "Exif\0\0" that JPEG's marker puts before it. Empty when there is none.
std::vector<uint8_t> BareExif(const Options& options);
// The XMP packet alone, without the namespace and NUL that JPEG's marker puts before it.
std::vector<uint8_t> BareXmp(const Options& options);

}  // namespace formats
