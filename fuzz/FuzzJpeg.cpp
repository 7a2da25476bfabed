// SPDX-License-Identifier: GPL-3.0-or-later
// The JPEG decoder wrapper (jpegcodec::Decode) on the input bytes.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "JpegCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Refusable([&] { TouchPixels(jpegcodec::Decode(data, size)); });
  return 0;
}
