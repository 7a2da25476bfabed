// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReadPicture.h"

#include "Jpeg.h"
#include "Png.h"
#include "Rbcbutil.h"
#include "Rsub.h"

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
}  // namespace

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
      return true;
    }
    case 2: {
      TGLDPNG png;
      png.LoadFromFile(fileName);
      picture = {TBitmap(png.Image(), png.Alpha()), {}, {}};
      return true;
    }
    default:
      if (!spiload.SelectPlugin(fileName) || !spiload.DecodePicture()) return false;
      picture = {spiload.TakeBitmap(), {}, {}};
      return true;
  }
}
