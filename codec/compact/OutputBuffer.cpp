// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdio>
#include <cstdlib>
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include "OutputBuffer.h"

namespace jpegcodec {

namespace {

// The cast from cinfo->dest holds because pub is OutputBuffer's first member, so both share one
// address. ERREXIT1 does not return here, so the lines after it can rely on data.
void StartOutput(j_compress_ptr cinfo) {
  auto* out = reinterpret_cast<OutputBuffer*>(cinfo->dest);
  out->capacity = size_t(1) << 16;
  out->data = static_cast<unsigned char*>(std::malloc(out->capacity));
  if (!out->data) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
  out->pub.next_output_byte = out->data;
  out->pub.free_in_buffer = out->capacity;
}

boolean OutputFull(j_compress_ptr cinfo) {
  auto* out = reinterpret_cast<OutputBuffer*>(cinfo->dest);
  // With keep off the full window is added to dropped and overwritten from its start, so memory
  // stays at 64 KiB while Size() goes on growing.
  if (!out->keep) {
    out->dropped += static_cast<int64_t>(out->capacity);
    out->pub.next_output_byte = out->data;
    out->pub.free_in_buffer = out->capacity;
    return TRUE;
  }
  // The result goes to its own variable first: when realloc fails the old block still exists, and
  // data must go on pointing at it so that the caller can free it.
  auto* grown = static_cast<unsigned char*>(std::realloc(out->data, out->capacity * 2));
  if (!grown) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
  out->data = grown;
  // The full old block lies before the write position and the added half is as large: 65536 bytes
  // grow to 131072, with 65536 of them free.
  out->pub.next_output_byte = grown + out->capacity;
  out->pub.free_in_buffer = out->capacity;
  out->capacity *= 2;
  return TRUE;
}

// Nothing to flush: Size() works out the last, partly filled window from free_in_buffer.
void EndOutput(j_compress_ptr) {}

}  // namespace

void OutputBuffer::Attach(jpeg_compress_struct& cinfo) {
  pub.init_destination = StartOutput;
  pub.empty_output_buffer = OutputFull;
  pub.term_destination = EndOutput;
  cinfo.dest = &pub;
}

}  // namespace jpegcodec
