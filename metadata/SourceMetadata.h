// SPDX-License-Identifier: GPL-3.0-or-later
// The metadata of a source picture (EXIF, ICC profile, XMP) and the JPEG markers the
// encoder writes for it. Read with libexiv2 from JPEG, PNG, TIFF and WebP files; every
// file is untrusted: nothing here throws, and what cannot be read counts as absent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "JpegCodec.h"

namespace metadata {

struct SourceMetadata {
  // The EXIF block as an APP1 marker carries it: "Exif\0\0", then the TIFF structure
  // written afresh from the tags read (so a damaged source gives a sound block). Tags
  // that describe the source file's own layout, and the ICC profile and XMP that go in
  // markers of their own, are not part of it.
  std::vector<uint8_t> exif;
  std::vector<uint8_t> icc;  // the profile as stored
  std::string xmp;           // the packet as stored
  int orientation = 1;       // EXIF orientation 1..8; 1 when absent or invalid
  uint32_t exifColorSpace = 0;        // EXIF ColorSpace; 0 when absent
  std::string interoperabilityIndex;  // "R98", "R03"...; empty when absent
  bool iccBroken = false;  // a JPEG's profile parts make no one profile: icc is empty
};

// The version of the library that reads the metadata, as it reports it when it runs.
std::string LibraryVersion();

SourceMetadata ReadSourceMetadata(const std::string& path);
SourceMetadata ReadSourceMetadata(const uint8_t* data, size_t size);

enum class Block { Exif, Icc, Xmp };
enum class Reason {
  TooLarge,  // beyond what JPEG markers hold
  Damaged,   // an ICC profile cut short or malformed, XMP that is not XML
  NotRgb,    // an ICC profile for another colour space than the JPEG's RGB
};
struct LeftOut {
  Block block;
  Reason reason;
  size_t size;  // the block's size in the source
};

struct EncoderMarkers {
  std::shared_ptr<const jpegcodec::Markers> markers;  // null when there is nothing to write
  std::vector<LeftOut> leftOut;                       // blocks the source has that the JPEG will not
};

// The markers for a source and the metadata setting. With carry, every block that
// fits and is sound. Without, only what keeps the JPEG looking as the source does in
// other programs: an orientation other than 1 (as an EXIF block holding it alone) and
// an RGB profile other than sRGB. Oversized EXIF falls back to that orientation block.
EncoderMarkers MakeMarkers(const SourceMetadata& source, bool carry);
// ReadSourceMetadata and MakeMarkers in one call.
EncoderMarkers MarkersForFile(const std::string& path, bool carry);

// The markers with the profile the picture's colour space writes in place of any the
// source's metadata gave, whatever the metadata setting: other programs then show the
// JPEG as the preview shows it, also for a space that the file names by other means
// than a profile (PNG chunks, code points, a camera's mark, a plug-in's) and for a
// profile the colour space could not use (none is written). An oversized profile
// cannot be written either.
EncoderMarkers WithColourProfile(EncoderMarkers markers, const std::vector<uint8_t>& profile);

// An EXIF block holding the orientation alone.
std::vector<uint8_t> OrientationExif(int orientation);

// A line of English for the command line, e.g. "EXIF left out: 70000 bytes, more
// than one JPEG marker holds".
std::string Describe(const LeftOut& leftOut);

}  // namespace metadata
