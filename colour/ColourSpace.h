// SPDX-License-Identifier: GPL-3.0-or-later
// The colour space of a picture, and its conversion to what an sRGB screen shows and to
// what the scores compare. Profiles come from untrusted files: nothing here throws, and
// a profile that cannot be used leaves the picture as sRGB with a note saying why.
// Untagged and sRGB pictures are marked as such so that callers take no step at all.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace colour {

// Why a picture's colour space was not taken as found (and the picture shows as sRGB).
enum class Note {
  None,
  DamagedProfile,    // cut short, a wrong declared size, tags past its end, garbage
  ProfileTooLarge,   // beyond any real profile's size
  UnusableProfile,   // Lab, XYZ, named colours, links, or a LUT lcms2 refuses
  WrongChannels,     // a profile for grey, RGB or CMYK on a picture of another kind
  ProfileParts,      // a JPEG's APP2 parts missing or given twice
  BadIccpChunk,      // a PNG iCCP chunk with an unknown compression method, or cut short
  HdrTransfer,       // PQ or HLG, which this program does not show
  UnknownCodePoints, // cICP or nclx values that are reserved or not handled
  BadChunks,         // PNG gAMA, cHRM or cICP values that describe no colour space
};
// A line of English for the command line and the logs.
std::string Describe(Note note);

// Where the colour space came from.
enum class Origin { Untagged, Profile, Cicp, SrgbChunk, GammaChunks, ExifAdobeRgb };

// The colour chunks of a PNG file, as stored (values of gAMA and cHRM times 100000).
struct PngColourChunks {
  std::optional<std::array<uint8_t, 4>> cicp;  // primaries, transfer, matrix, full range
  std::optional<std::vector<uint8_t>> iccp;    // the profile, decompressed
  bool srgb = false;
  uint32_t gamma = 0;                          // 0: no gAMA
  std::optional<std::array<uint32_t, 8>> chrm; // white x, y; red x, y; green x, y; blue x, y
  // Chunks the file has that hold nothing usable: a cICP of another length than 4, an
  // iCCP that cannot be read, a gAMA of 0 or beyond 2^31 - 1.
  bool badCicp = false, badIccp = false, badGamma = false;
  int channels = 3;  // of the picture as stored: 1 for grey, else 3
};

// How the pixels handed to a conversion are laid out; 8 bits a sample in every case.
enum class Layout {
  Bgr8,          // B, G, R (QImage::Format_BGR888)
  Grey8,         // one byte a pixel
  GreyAsBgr8,    // grey stored as three equal bytes B, G, R
  Cmyk8,         // C, M, Y, K, 0 = no ink
  InvertedCmyk8  // C, M, Y, K as Adobe's JPEGs store them, 255 = no ink
};

struct Engine;

class ColourSpace {
 public:
  // sRGB, untagged.
  ColourSpace();

  // sRGB, because the picture's own description could not be used for this reason.
  static ColourSpace Ignored(Note note);
  // From an embedded ICC profile (JPEG APP2, PNG iCCP, TIFF, WebP, a plug-in's).
  static ColourSpace FromIcc(const uint8_t* data, size_t size);
  static ColourSpace FromIcc(const std::vector<uint8_t>& icc) { return FromIcc(icc.data(), icc.size()); }
  // From a PNG's chunks, in the order of precedence of PNG's third edition: cICP,
  // iCCP, sRGB, then gAMA with cHRM (gAMA alone: sRGB's primaries with that gamma).
  static ColourSpace FromPng(const PngColourChunks& chunks);
  // From EXIF: ColorSpace 0xFFFF (uncalibrated) with interoperability index "R03" is
  // Adobe RGB, as cameras mark it; anything else is sRGB.
  static ColourSpace FromExif(uint32_t colorSpace, const std::string& interoperabilityIndex);
  // From code points of ITU-T H.273 (HEIF nclx, PNG cICP without its matrix check).
  static ColourSpace FromCicp(unsigned primaries, unsigned transfer);

  // No conversion is needed: untagged, or tagged with sRGB (or a profile that shows
  // the same to within a level).
  bool IsSrgb() const { return engine_ == nullptr; }
  // "sRGB", or a name to show: "Display P3", "Adobe RGB (1998)", the profile's description.
  const std::string& Name() const { return name_; }
  // For a space made from PNG's gAMA (and cHRM): the decoding exponent, and whether
  // the primaries differ from sRGB's, from which a window words Name() in its own
  // language; 0 for any other space.
  double ChunkGamma() const { return gamma_; }
  bool OwnPrimaries() const { return ownPrimaries_; }
  Note GetNote() const { return note_; }
  Origin GetOrigin() const { return origin_; }
  // Samples a pixel of the kind the space describes: 1 grey, 3 RGB, 4 CMYK.
  int Channels() const { return channels_; }
  // The source's own profile, or the one made for its chunks or code points; empty
  // when untagged (and for an ignored profile).
  const std::vector<uint8_t>& Profile() const { return profile_; }
  // The profile a JPEG written from the picture carries so that it shows as the
  // source does: none for sRGB, nor for CMYK (whose JPEG is written from its sRGB
  // conversion). A grey picture's JPEG has three channels, so for a grey space it is
  // an RGB profile with the grey one's tone curve and sRGB's primaries.
  std::vector<uint8_t> ProfileToEmbed() const;
  // The same, and when the metadata is carried, the source's own profile also where
  // it shows as sRGB. Every JPEG's profile comes from here, so that what other
  // programs show agrees with the preview: a profile ignored here is never written.
  std::vector<uint8_t> ProfileToWrite(bool carryMetadata) const;

  // This space when it describes pixels of the given kind, else sRGB with the note
  // WrongChannels (and the profile kept for nothing).
  ColourSpace ForChannels(int channels) const;
  // Whether pixels in this layout can be converted (the layout's kind matches).
  bool Accepts(Layout layout) const;

  // Rows of pixels to 8-bit sRGB, B, G, R, for display: relative colorimetric with
  // black point compensation, out-of-gamut colours clipped. The same call serves both
  // panes, so both see one transform. For an sRGB space, Bgr8 rows are copied as
  // they are. False when the layout does not fit the space.
  bool ToSrgb8(Layout layout, const uint8_t* src, ptrdiff_t srcStride, uint8_t* dst, ptrdiff_t dstStride, int width,
               int height) const;
  // Rows of pixels to linear light in sRGB's primaries, R, G, B floats, for the
  // scores; values outside 0..1 (colours beyond sRGB's gamut) are kept. dstStride
  // counts floats.
  bool ToLinearSrgb(Layout layout, const uint8_t* src, ptrdiff_t srcStride, float* dst, ptrdiff_t dstStride,
                    int width, int height) const;

 private:
  static ColourSpace Made(unsigned char* icc, size_t size, Origin origin, const std::string& name);

  std::shared_ptr<const Engine> engine_;  // null for sRGB
  std::vector<uint8_t> profile_;
  std::vector<uint8_t> greyAsRgb_;  // a grey space's profile for three channels
  std::string name_ = "sRGB";
  Note note_ = Note::None;
  Origin origin_ = Origin::Untagged;
  int channels_ = 3;
  double gamma_ = 0;
  bool ownPrimaries_ = false;
};

}  // namespace colour
