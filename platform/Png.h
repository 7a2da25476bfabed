// SPDX-License-Identifier: GPL-3.0-or-later
// The PNG reader: every PNG variant (palette, grey, 16-bit, interlaced) becomes a
// 24-bit colour picture with the colour under transparent pixels as stored; the
// transparency itself is kept apart for the encoder's background.
#pragma once

#include <QImage>
#include <string>

#include "ColourSpace.h"

class TGLDPNG {
 public:
  // Throws EFOpenError, EPictureTooLarge or EInvalidGraphic (with libpng's reason).
  void LoadFromFile(const std::string& path);
  const QImage& Image() const { return image_; }
  // Format_Alpha8; null for a PNG without transparency (TBitmap::Alpha).
  const QImage& Alpha() const { return alpha_; }
  // The chunks that tell the pixels' colour space, as found.
  const colour::PngColourChunks& ColourChunks() const { return colourChunks_; }

 private:
  QImage image_;
  QImage alpha_;
  colour::PngColourChunks colourChunks_;
};

// Decodes PNG bytes into Format_BGR888; the same errors as LoadFromFile.
QImage DecodePng(const uint8_t* data, size_t size);
// The same, but a PNG with an alpha channel or a transparent colour gives
// Format_ARGB32 (not premultiplied). With colourChunks, those are filled in too.
QImage DecodePngKeepingAlpha(const uint8_t* data, size_t size, colour::PngColourChunks* colourChunks = nullptr);
