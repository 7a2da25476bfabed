// SPDX-License-Identifier: GPL-3.0-or-later
// Metadata blocks and source pictures that carry them, made at test time: ICC profiles
// built here, EXIF through libexiv2, files through Qt and libexiv2 (PNG), libtiff
// (TIFF), cwebp and webpmux (WebP) and the program's own encoder (JPEG).
#pragma once

#include <QImage>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "JpegCodec.h"

// Encoder options in one expression.
jpegcodec::Options MakeOptions(int quality = 90,
                               jpegcodec::Subsampling subsampling = jpegcodec::Subsampling::S420,
                               bool progressive = false, bool optimize = false,
                               std::shared_ptr<const jpegcodec::Markers> markers = nullptr);

enum class Primaries { Srgb, DisplayP3 };
enum class ToneCurve { SrgbFormula, SrgbTable, Gamma22 };

struct IccRecipe {
  Primaries primaries = Primaries::Srgb;
  ToneCurve curve = ToneCurve::SrgbFormula;
  const char* colourSpace = "RGB ";
  bool lookupTable = false;  // an A2B0 tag besides the matrix
  size_t size = 0;           // padded to this many bytes with a private tag (0: as small as it comes)
};
// A matrix-and-curves display profile.
std::vector<uint8_t> MakeIcc(const IccRecipe& recipe = {});

// An EXIF block ("Exif\0\0" and TIFF) with the maker's name, an orientation (0: none)
// and, when filler > 0, four text tags of filler bytes each. (libexiv2 drops text
// tags from 30000 bytes on to make a block fit a marker; 20000 it keeps.)
std::vector<uint8_t> MakeExif(int orientation, const std::string& make = "Maker", size_t filler = 0);

// An XMP packet holding this description.
std::string MakeXmp(const std::string& description = "lumesa test");

struct SourceBlocks {
  std::vector<uint8_t> exif;  // as MakeExif gives it
  std::vector<uint8_t> icc;
  std::string xmp;
};

// Sources of the picture with those blocks; each returns the path.
std::string WriteJpegSource(const std::string& path, const QImage& picture, const SourceBlocks& blocks);
std::string WritePngSource(const std::string& path, const QImage& picture, const SourceBlocks& blocks);
std::string WriteTiffSource(const std::string& path, const QImage& picture, const SourceBlocks& blocks);
std::string WriteWebpSource(const std::string& path, const QImage& picture, const SourceBlocks& blocks);

// The JPEG markers as written: the payloads of every APPn marker, in order, with the
// marker's number (1 for APP1, 2 for APP2).
struct Segment {
  int app;
  std::vector<uint8_t> payload;
};
std::vector<Segment> AppSegments(const std::vector<uint8_t>& jpeg);
