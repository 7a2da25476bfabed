// SPDX-License-Identifier: GPL-3.0-or-later
// The encoders' destination, shared by the standard and the compact encoder; here,
// below both, because the compact encoder's library may not depend on Qt. Needs
// jpeglib.h first.
#pragma once

#include <cstddef>
#include <cstdint>

namespace jpegcodec {

// A growing buffer of our own. libjpeg's memory destination leaves the pointer it hands
// back stale until the encode ends, so an encode abandoned halfway could not free what
// it had written; this one is malloc'ed and freed by the caller alike after success and
// after a library error. With keep off it only counts the bytes through one reused
// window (the size curve's sizes).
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

}  // namespace jpegcodec
