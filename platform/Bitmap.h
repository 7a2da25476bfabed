// SPDX-License-Identifier: GPL-3.0-or-later
// TBitmap: a picture held as 24-bit BGR pixels, or 8-bit indexed with a palette, and
// the transparency of a source that had some. Copies share pixels until one of them
// is written (QImage's implicit sharing).
#pragma once

#include <QImage>
#include <string>

class TBitmap {
 public:
  TBitmap() = default;
  // Takes any QImage; it is brought to Format_BGR888 or kept as Format_Indexed8. An
  // alpha channel with any pixel below opaque is kept apart in Alpha(); the colour
  // under transparent pixels stays in Image(), as it was stored.
  explicit TBitmap(QImage image);
  // A picture and the transparency kept for it: Format_Alpha8 of the picture's
  // size, or null.
  TBitmap(QImage image, QImage alpha);

  int Width() const { return image_.width(); }
  int Height() const { return image_.height(); }
  bool Empty() const { return image_.isNull() || image_.width() == 0 || image_.height() == 0; }
  const QImage& Image() const { return image_; }
  // Format_Alpha8, one byte a pixel; null when the picture is opaque.
  const QImage& Alpha() const { return alpha_; }
  // The picture laid over a plain colour, without transparency; itself when opaque.
  TBitmap OverBackground(QRgb background) const;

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
  QImage alpha_;
};
