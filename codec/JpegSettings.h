// SPDX-License-Identifier: GPL-3.0-or-later
// What the whole-picture encoder and the prepared encoder of the size curve both tell
// libjpeg: one place, so that their bytes can never drift apart.
#pragma once

#include <cstddef>
#include <cstdint>

#include "JpegCodec.h"
#include "LibJpeg.h"

namespace jpegcodec {

// Size, colour space, quality, subsampling, progression and Huffman optimisation.
void ConfigureCompressor(jpeg_compress_struct& cinfo, int width, int height, const Options& options,
                         int quality);
// The options' markers that fit, in the encoder's order; call after the compression has
// started, before the first scan.
void WriteMarkers(jpeg_compress_struct& cinfo, const Options& options);

}  // namespace jpegcodec
