// SPDX-License-Identifier: GPL-3.0-or-later
// The PNG reader: every PNG variant (palette, grey, 16-bit, interlaced) becomes a
// 24-bit colour picture; transparency is dropped, the colour under it kept.
#pragma once

#include <QImage>
#include <string>

class TGLDPNG {
 public:
  // Throws EFOpenError, EPictureTooLarge or EInvalidGraphic (with libpng's reason).
  void LoadFromFile(const std::string& path);
  const QImage& Image() const { return image_; }

 private:
  QImage image_;
};

// Decodes PNG bytes into Format_BGR888; the same errors as LoadFromFile.
QImage DecodePng(const uint8_t* data, size_t size);
