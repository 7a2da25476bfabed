// SPDX-License-Identifier: GPL-3.0-or-later
// The compact encoder's settings for an options record, for the engine's own files:
// the whole encode and the viewport's regions must quantise alike.
#pragma once

#include "Compact.h"
#include "JpegCodec.h"

namespace jpegcodec {

// Quality, chroma quality and subsampling; no markers, threads left to the encoder.
compact::Options CompactSettings(const Options& options);

}  // namespace jpegcodec
