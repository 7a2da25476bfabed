// SPDX-License-Identifier: GPL-3.0-or-later
// The picture a C decoding library writes into, and how its driver reports back.
// The driver runs between setjmp and longjmp, so nothing here throws; the C++ caller
// turns the outcome into an exception afterwards.
#pragma once

#include <QImage>

enum class Failure { None, Library, TooLarge, NoMemory };

struct DecodeTarget {
  QImage image;
  Failure failure = Failure::None;
  long long width = 0, height = 0;  // as the file declared them

  // Makes the picture; false (with the reason in failure) when it is beyond the
  // program's limits or memory runs out.
  bool Allocate(long long w, long long h, QImage::Format format) noexcept;
  // Throws EPictureTooLarge or std::bad_alloc for those failures; a library failure
  // is the caller's to report in its own words.
  void ThrowAllocationFailure() const;
};
