// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReadPicture.h"

#include "Jpeg.h"
#include "JpegSegments.h"
#include "PngChunks.h"
#include "Png.h"
#include "Rbcbutil.h"
#include "Rsub.h"
#include "SourceMetadata.h"

namespace {
struct InputKind {
  uint8_t kind;
  const char* extensions[32];
};

// Searched in row order; kind 3 ends the table.
const InputKind kInputKinds[] = {
    {0, {".bmp"}},
    {1, {".jpg", ".jpeg", ".jpe"}},
    {2, {".png"}},
    {3, {}},
};
// A CMYK or YCCK JPEG with a profile for its inks: the picture is their conversion
// through it to sRGB, in place of the library's plain one.
void ConvertInks(PictureFile& picture) {
  const colour::ColourSpace& space = picture.colour;
  if (space.IsSrgb() || space.Channels() != 4) return;
  const QImage& naive = picture.bitmap.Image();
  try {
    bool adobe = false;
    const std::vector<uint8_t> inks =
        jpegcodec::DecodeInks(picture.jpegBytes.data(), picture.jpegBytes.size(), &adobe);
    if (inks.size() != size_t(naive.width()) * naive.height() * 4) return;
    QImage converted(naive.size(), QImage::Format_BGR888);
    if (converted.isNull() ||
        !space.ToSrgb8(adobe ? colour::Layout::InvertedCmyk8 : colour::Layout::Cmyk8, inks.data(),
                       ptrdiff_t(naive.width()) * 4, converted.bits(), converted.bytesPerLine(), naive.width(),
                       naive.height()))
      return;
    picture.bitmap = TBitmap(converted);
    picture.colour = colour::ColourSpace();  // the pixels are sRGB now
  } catch (...) {
    // The inks could not be had again: the plain conversion stays.
  }
}

// Every pixel's three samples alike: what a plug-in's grey picture looks like here.
bool IsGrey(const QImage& image) {
  if (image.format() != QImage::Format_BGR888) return image.isGrayscale();
  for (int y = 0; y < image.height(); ++y) {
    const uchar* p = image.constScanLine(y);
    for (int x = 0; x < image.width(); ++x, p += 3)
      if (p[0] != p[1] || p[1] != p[2]) return false;
  }
  return true;
}

// A plug-in's profile, where it fits the pixels: a grey one only on a grey picture.
colour::ColourSpace PluginColourSpace(const std::vector<uint8_t>& profile, const TBitmap& bitmap) {
  if (profile.empty()) return {};
  colour::ColourSpace space = colour::ColourSpace::FromIcc(profile);
  if (space.Channels() == 1 && !IsGrey(bitmap.Image())) return space.ForChannels(3);
  if (space.Channels() == 4) return space.ForChannels(3);
  return space;
}

}  // namespace

colour::ColourSpace JpegColourSpace(const metadata::SourceMetadata& meta, int components) {
  if (meta.iccBroken) return colour::ColourSpace::Ignored(colour::Note::ProfileParts);
  // A profile for another kind of pixels than the frame's would make a colour picture
  // grey, or be written into a JPEG that cannot use it.
  if (!meta.icc.empty()) return colour::ColourSpace::FromIcc(meta.icc).ForChannels(components);
  if (components != 3) return {};
  return colour::ColourSpace::FromExif(meta.exifColorSpace, meta.interoperabilityIndex);
}

colour::ColourSpace JpegColourSpace(const std::vector<uint8_t>& bytes) {
  return JpegColourSpace(metadata::ReadSourceMetadata(bytes.data(), bytes.size()),
                         metadata::JpegComponents(bytes.data(), bytes.size()));
}

uint8_t ClassifyExtension(const std::string& fileName) {
  const std::string ext = ExtractFileExt(fileName);
  for (const InputKind& row : kInputKinds) {
    for (const char* candidate : row.extensions) {
      if (!candidate) break;
      if (SameText(ext, candidate)) return row.kind;
    }
  }
  return 3;
}

bool ReadPictureFile(const std::string& fileName, TSpiload& spiload, PictureFile& picture) {
  switch (ClassifyExtension(fileName)) {
    case 0: {
      TBitmap bitmap;
      bitmap.LoadFromFile(fileName);
      picture = {std::move(bitmap), {}, {}};
      return true;
    }
    case 1: {
      TJPEGImage jpeg;
      jpeg.LoadFromFile(fileName);
      picture = {TBitmap(jpeg.Decoded()), jpeg.HeldData(), jpeg.Damage()};
      picture.metadata = metadata::ReadSourceMetadata(picture.jpegBytes.data(), picture.jpegBytes.size());
      picture.colour = JpegColourSpace(*picture.metadata,
                                       metadata::JpegComponents(picture.jpegBytes.data(), picture.jpegBytes.size()));
      ConvertInks(picture);
      return true;
    }
    case 2: {
      TGLDPNG png;
      png.LoadFromFile(fileName);
      picture = {TBitmap(png.Image(), png.Alpha()), {}, {}};
      colour::PngColourChunks chunks = png.ColourChunks();
      CheckPngColourChunks(fileName, chunks);
      picture.colour = colour::ColourSpace::FromPng(chunks);
      return true;
    }
    default:
      if (!spiload.SelectPlugin(fileName) || !spiload.DecodePicture()) return false;
      picture = {spiload.TakeBitmap(), {}, {}};
      picture.colour = PluginColourSpace(spiload.TakeColourProfile(), picture.bitmap);
      return true;
  }
}
