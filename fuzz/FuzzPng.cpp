// SPDX-License-Identifier: GPL-3.0-or-later
// The PNG reader (DecodePng, and its route that keeps alpha with the colour chunks) on
// the input bytes, and the colour space made of those chunks.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "Png.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Refusable([&] { TouchPixels(DecodePng(data, size)); });
  Refusable([&] {
    colour::PngColourChunks chunks;
    TouchPixels(DecodePngKeepingAlpha(data, size, &chunks));
    colour::ColourSpace::FromPng(chunks);
  });
  return 0;
}
