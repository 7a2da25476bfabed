// SPDX-License-Identifier: GPL-3.0-or-later
// The PNG reader (DecodePng, and its route that keeps alpha) on the input bytes.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "Png.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Refusable([&] { TouchPixels(DecodePng(data, size)); });
  Refusable([&] { TouchPixels(DecodePngKeepingAlpha(data, size)); });
  return 0;
}
