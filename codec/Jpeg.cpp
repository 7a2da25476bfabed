// SPDX-License-Identifier: GPL-3.0-or-later
#include "Jpeg.h"

#include "Files.h"
#include "JpegCodec.h"

// Moves a picture between two states: a bitmap whose JPEG bytes are made on first request and then
// kept, and loaded bytes with their decoded image, for which the bitmap is cleared.
void TJPEGImage::Assign(const TBitmap& bitmap) {
  bitmap_ = bitmap;
  data_.clear();
  data_.shrink_to_fit();
  encoded_ = false;
  decoded_ = QImage();
  damage_ = jpegcodec::Damage::None;
}

const std::vector<uint8_t>& TJPEGImage::Data(jpegcodec::Watch* watch) {
  if (!encoded_) {
    data_ = jpegcodec::Encode(bitmap_.Image(), options_, watch);
    encoded_ = true;
  }
  return data_;
}

void TJPEGImage::SaveToFile(const std::string& path) {
  const std::vector<uint8_t>& bytes = Data();
  WriteWholeFile(path, bytes.data(), bytes.size());
}

void TJPEGImage::LoadFromFile(const std::string& path) { LoadFromBytes(ReadWholeFile(path)); }

void TJPEGImage::LoadFromBytes(std::vector<uint8_t> bytes, jpegcodec::Watch* watch) {
  jpegcodec::Damage damage;
  QImage decoded = jpegcodec::Decode(bytes.data(), bytes.size(), watch, &damage);
  // Members change only after Decode has returned, so a throw above leaves the previous picture
  // whole.
  damage_ = damage;
  data_ = std::move(bytes);
  encoded_ = true;
  decoded_ = std::move(decoded);
  bitmap_ = TBitmap();
}
