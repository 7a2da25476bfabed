// SPDX-License-Identifier: GPL-3.0-or-later
// What the whole-picture encoder and the prepared encoder of the size curve both tell
// libjpeg: one place, so that their bytes can never drift apart. Needs jpeglib.h first.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdint>

#include "JpegCodec.h"
#include "OutputBuffer.h"

namespace jpegcodec {

// Error manager: a fatal error jumps back to the setjmp of the C-style function that
// drives the library; a warning that means damaged data is noted (the first one), the
// others are dropped.
struct ErrorManager {
  jpeg_error_mgr pub;
  jmp_buf jump;
  Damage damage = Damage::None;
};
void InitErrors(ErrorManager& err);

// Size, colour space, quality, subsampling, progression and Huffman optimisation.
void ConfigureCompressor(jpeg_compress_struct& cinfo, int width, int height, const Options& options,
                         int quality);
// The options' markers that fit, in the encoder's order; call after the compression has
// started, before the first scan.
void WriteMarkers(jpeg_compress_struct& cinfo, const Options& options);

}  // namespace jpegcodec
