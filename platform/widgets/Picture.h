// SPDX-License-Identifier: GPL-3.0-or-later
// TPicture: what an image control shows, a bitmap or a JPEG picture.
#pragma once

#include <QImage>
#include <memory>
#include <string>

#include "Bitmap.h"
#include "Jpeg.h"

class TPicture {
 public:
  // Chooses the picture class by extension, without regard to case: ".bmp" gives a
  // bitmap, ".jpg", ".jpeg" and ".jpe" a JPEG picture; anything else throws
  // EInvalidGraphic. On failure the picture keeps what it held.
  void LoadFromFile(const std::string& path);

  void Assign(const TBitmap& bitmap);
  void Assign(std::shared_ptr<TJPEGImage> jpeg);
  void Clear();

  bool IsBitmap() const { return static_cast<bool>(bitmap_); }
  bool IsJpeg() const { return static_cast<bool>(jpeg_); }
  // The bitmap held, or an empty one.
  TBitmap Bitmap() const { return bitmap_ ? *bitmap_ : TBitmap(); }
  const TJPEGImage* Jpeg() const { return jpeg_.get(); }

  int Width() const;
  int Height() const;
  // The pixels to draw (null image when empty).
  const QImage& DisplayImage() const;

 private:
  std::shared_ptr<TBitmap> bitmap_;
  std::shared_ptr<TJPEGImage> jpeg_;
};
