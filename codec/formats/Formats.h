// SPDX-License-Identifier: GPL-3.0-or-later
// Inside the seam: each format's one instance, and the release of a library's objects.
#pragma once

#include "Format.h"

namespace formats {

const Format& JpegFormat();
const Format& WebpFormat();
const Format& AvifFormat();
const Format& JxlFormat();

// A unique_ptr deleter calling a library's own release function.
template <auto Release>
struct ReleaseWith {
  template <typename T>
  void operator()(T* object) const {
    Release(object);
  }
};

}  // namespace formats
