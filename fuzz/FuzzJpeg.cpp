// SPDX-License-Identifier: GPL-3.0-or-later
// The JPEG decoder wrapper (jpegcodec::Decode) and the quality estimate from the
// quantisation tables (judge::EstimateJpegQuality) on the input bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FuzzSupport.h"
#include "JpegCodec.h"
#include "Scores.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Refusable([&] { TouchPixels(jpegcodec::Decode(data, size)); });
  const int quality = judge::EstimateJpegQuality(data, size);
  if (quality < 0 || quality > 100) std::abort();  // a quality no encoder has
  return 0;
}
