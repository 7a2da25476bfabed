// SPDX-License-Identifier: GPL-3.0-or-later
#include "Picture.h"

#include "Exceptions.h"
#include "Rbcbutil.h"

// Holds a bitmap, a JPEG picture or neither: each Assign sets one pointer and resets the other, so
// the readers can test them in turn. LoadFromFile loads into a new object and assigns it last, so
// a load that throws changes nothing.
void TPicture::LoadFromFile(const std::string& path) {
  const std::string ext = ExtractFileExt(path);
  if (SameText(ext, ".bmp")) {
    auto bitmap = std::make_shared<TBitmap>();
    bitmap->LoadFromFile(path);
    Assign(*bitmap);
  } else if (SameText(ext, ".jpg") || SameText(ext, ".jpeg") || SameText(ext, ".jpe")) {
    auto jpeg = std::make_shared<TJPEGImage>();
    jpeg->LoadFromFile(path);
    Assign(std::move(jpeg));
  } else {
    throw EInvalidGraphic("Unknown picture file extension (" + ext + ")");
  }
}

void TPicture::Assign(const TBitmap& bitmap) {
  bitmap_ = std::make_shared<TBitmap>(bitmap);
  jpeg_.reset();
}

// Shares the caller's object, where the bitmap overload copies; a null pointer empties the
// picture.
void TPicture::Assign(std::shared_ptr<TJPEGImage> jpeg) {
  jpeg_ = std::move(jpeg);
  bitmap_.reset();
}

void TPicture::Clear() {
  bitmap_.reset();
  jpeg_.reset();
}

int TPicture::Width() const { return bitmap_ ? bitmap_->Width() : jpeg_ ? jpeg_->Width() : 0; }

int TPicture::Height() const { return bitmap_ ? bitmap_->Height() : jpeg_ ? jpeg_->Height() : 0; }

const QImage& TPicture::DisplayImage() const {
  // Static, so the reference returned for an empty picture stays valid.
  static const QImage none;
  if (bitmap_) return bitmap_->Image();
  if (jpeg_) return jpeg_->Decoded();
  return none;
}
