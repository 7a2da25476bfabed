// SPDX-License-Identifier: GPL-3.0-or-later
// What the whole-picture encoder and the prepared encoder of the size curve both tell
// libjpeg: one place, so that their bytes can never drift apart. Needs jpeglib.h first.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdint>

#include "JpegCodec.h"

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

// The encoders' destination: a growing buffer of our own. libjpeg's memory destination
// leaves the pointer it hands back stale until the encode ends, so an encode abandoned
// halfway could not free what it had written; this one is malloc'ed and freed by the
// caller alike after success and after a library error. With keep off it only counts
// the bytes through one reused window (the size curve's sizes).
struct OutputBuffer {
  jpeg_destination_mgr pub{};
  bool keep = true;
  unsigned char* data = nullptr;
  size_t capacity = 0;
  int64_t dropped = 0;  // bytes counted and let go

  // Makes this the compressor's destination.
  void Attach(jpeg_compress_struct& cinfo);
  int64_t Size() const { return dropped + static_cast<int64_t>(capacity - pub.free_in_buffer); }
};

// Size, colour space, quality, subsampling, progression and Huffman optimisation.
void ConfigureCompressor(jpeg_compress_struct& cinfo, int width, int height, const Options& options,
                         int quality);
// The options' markers that fit, in the encoder's order; call after the compression has
// started, before the first scan.
void WriteMarkers(jpeg_compress_struct& cinfo, const Options& options);

}  // namespace jpegcodec
