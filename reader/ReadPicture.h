// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a picture file the way the program reads it: BMP, JPEG and PNG by their
// extensions through our own readers, anything else through the plug-in host. Free of
// widgets, so the window's load and the command line share it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Bitmap.h"
#include "JpegCodec.h"
#include "ColourSpace.h"
#include "SourceMetadata.h"

class TSpiload;

// 0 bitmap, 1 JPEG, 2 PNG, 3 anything else (asked of the plug-in host).
uint8_t ClassifyExtension(const std::string& fileName);

struct PictureFile {
  TBitmap bitmap;
  // The file's bytes when it was read as a JPEG (its tables tell how it was made);
  // empty otherwise.
  std::vector<uint8_t> jpegBytes;
  // What was wrong with those bytes: the picture is then what the library made of them.
  jpegcodec::Damage jpegDamage = jpegcodec::Damage::None;
  // The colour space the pixels are in: from a PNG's colour chunks, a JPEG's ICC
  // profile or EXIF Adobe RGB mark, the profile a plug-in hands over; else sRGB. A
  // JPEG's CMYK profile converts the file's inks to the bitmap's sRGB, which is then
  // marked as such.
  colour::ColourSpace colour;
  // A JPEG's metadata as read for its colour space, so that the markers a JPEG keeps
  // need not be read from the file again; absent for other formats.
  std::optional<metadata::SourceMetadata> metadata;
};

// A JPEG's colour space: its own profile first (where it fits the frame's number of
// components), then the camera's Adobe RGB mark.
colour::ColourSpace JpegColourSpace(const metadata::SourceMetadata& meta, int components);
colour::ColourSpace JpegColourSpace(const std::vector<uint8_t>& bytes);

// Reads the file into picture. Returns false when no reader takes the file (no
// plug-in accepts it, or the one that did could not decode it). Throws what the
// readers throw: EFOpenError, EJPEG, EInvalidGraphic, EPictureTooLarge, and the
// plug-in host ESpiCancelled when the user stops waiting for a plug-in.
bool ReadPictureFile(const std::string& fileName, TSpiload& spiload, PictureFile& picture);
