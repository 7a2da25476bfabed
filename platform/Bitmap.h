// SPDX-License-Identifier: GPL-3.0-or-later
// TBitmap: a picture held as 24-bit BGR pixels, or 8-bit indexed with a palette.
// Copies share pixels until one of them is written (QImage's implicit sharing).
#pragma once

#include <QImage>
#include <string>

class TBitmap {
 public:
  TBitmap() = default;
  // Takes any QImage; it is brought to Format_BGR888 or kept as Format_Indexed8.
  explicit TBitmap(QImage image);

  int Width() const { return image_.width(); }
  int Height() const { return image_.height(); }
  bool Empty() const { return image_.isNull() || image_.width() == 0 || image_.height() == 0; }
  const QImage& Image() const { return image_; }

  // Reads a Windows bitmap file with the BMP reader alone: content of any other
  // format fails. Throws EFOpenError, EPictureTooLarge or EInvalidGraphic; the
  // bitmap keeps its previous picture on failure.
  void LoadFromFile(const std::string& path);
  // Writes a Windows bitmap file (24 bits, or 8 bits with palette), bottom-up.
  // Throws EFCreateError.
  void SaveToFile(const std::string& path) const;

  // The two pixel formats the program keeps.
  static QImage Normalise(QImage image);

 private:
  QImage image_;
};
