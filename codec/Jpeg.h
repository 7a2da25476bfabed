// SPDX-License-Identifier: GPL-3.0-or-later
// TJPEGImage: a picture held as JPEG bytes. As an encoder it holds a shared copy of
// a bitmap and a quality and makes its bytes on demand; as a loaded file it holds the
// file's bytes and decodes them for display.
#pragma once

#include <QImage>
#include <cstdint>
#include <string>
#include <vector>

#include "Bitmap.h"
#include "JpegCodec.h"

class TJPEGImage {
 public:
  // Takes a shared copy of the bitmap and drops any JPEG bytes held.
  void Assign(const TBitmap& bitmap);
  // 1..100; does not drop bytes already made.
  void SetCompressionQuality(int quality) { options_.quality = quality; }
  int CompressionQuality() const { return options_.quality; }
  // Every encoder choice, the quality among them; does not drop bytes already made.
  void SetOptions(const jpegcodec::Options& options) { options_ = options; }
  const jpegcodec::Options& Options() const { return options_; }
  // The bitmap the encoder holds.
  const TBitmap& Bitmap() const { return bitmap_; }

  // Encodes the assigned bitmap if no bytes are held yet, then writes the bytes
  // unchanged. Throws EJPEG or EFCreateError.
  void SaveToFile(const std::string& path);
  // Encodes if needed and returns the bytes (empty for an empty bitmap). A watched
  // encode throws jpegcodec::Cancelled when cancelled and holds no bytes then.
  const std::vector<uint8_t>& Data(jpegcodec::Watch* watch = nullptr);
  // The bytes held as they are, without encoding: a loaded picture's file bytes
  // (empty before the first encode).
  const std::vector<uint8_t>& HeldData() const { return data_; }

  // Holds the file's bytes and decodes them. Throws EFOpenError, EJPEG or
  // EPictureTooLarge; keeps its previous content on failure.
  void LoadFromFile(const std::string& path);
  // Holds these bytes and decodes them; the same errors, and jpegcodec::Cancelled
  // from a cancelled watch.
  void LoadFromBytes(std::vector<uint8_t> bytes, jpegcodec::Watch* watch = nullptr);

  // The decoded picture of the bytes held (24-bit, or 8-bit grey with palette).
  const QImage& Decoded() const { return decoded_; }
  // What was wrong with the loaded bytes; the picture is what the library made of them.
  jpegcodec::Damage Damage() const { return damage_; }
  int Width() const { return decoded_.isNull() ? bitmap_.Width() : decoded_.width(); }
  int Height() const { return decoded_.isNull() ? bitmap_.Height() : decoded_.height(); }

 private:
  TBitmap bitmap_;
  jpegcodec::Options options_;
  std::vector<uint8_t> data_;
  bool encoded_ = false;
  QImage decoded_;
  jpegcodec::Damage damage_ = jpegcodec::Damage::None;
};
