// SPDX-License-Identifier: GPL-3.0-or-later
#include "DecodeTarget.h"

#include <new>

#include "Exceptions.h"

// Reports a refused size or failed allocation through failure, not an exception, and stores the
// declared size first so that ThrowAllocationFailure can quote it later.
bool DecodeTarget::Allocate(long long w, long long h, QImage::Format format) noexcept {
  width = w;
  height = h;
  if (!PictureSizeAllowed(w, h)) {
    failure = Failure::TooLarge;
    return false;
  }
  try {
    image = QImage(static_cast<int>(w), static_cast<int>(h), format);
  } catch (...) {
    image = QImage();
  }
  // A zero width or height passes the size check but gives a null image, so it ends as NoMemory.
  if (image.isNull()) {
    failure = Failure::NoMemory;
    return false;
  }
  return true;
}

void DecodeTarget::ThrowAllocationFailure() const {
  if (failure == Failure::TooLarge) throw EPictureTooLarge(width, height);
  if (failure == Failure::NoMemory) throw std::bad_alloc();
}
