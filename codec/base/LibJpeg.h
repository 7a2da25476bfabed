// SPDX-License-Identifier: GPL-3.0-or-later
// The engine's one boundary with libjpeg: its error manager, the guarded frame every
// call into it runs in, and the buffer both encoders write into. A fatal library error
// longjmps back into the frame and nowhere else; callers turn the code it leaves into
// their exceptions.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

namespace libjpeg {

// A fatal error keeps its code and message and jumps back to the frame; a warning is
// passed to `warned` (when given), the others' text dropped.
struct Errors {
  jpeg_error_mgr pub;
  jmp_buf jump;
  int code = 0;  // the fatal error's, 0 while none
  char message[JMSG_LENGTH_MAX] = {};
  void (*warned)(Errors& errors, int code) = nullptr;
  void* context = nullptr;  // for warned
};
// Readies errors for a compressor or decompressor.
void Init(Errors& errors);

// Runs body(job) where a library error jumps back: false then (errors.code set), else
// what the body returned. For a library object that outlives the call; errors must be
// the one it reports to, readied by Init.
template <class Job>
bool Guarded(Job& job, Errors& errors, bool (*body)(Job&)) {
  if (setjmp(errors.jump)) return false;
  return body(job);
}

// How a compressor and a decompressor are made and ended.
inline void Create(jpeg_compress_struct& cinfo) { jpeg_create_compress(&cinfo); }
inline void Create(jpeg_decompress_struct& cinfo) { jpeg_create_decompress(&cinfo); }
inline void Destroy(jpeg_compress_struct& cinfo) { jpeg_destroy_compress(&cinfo); }
inline void Destroy(jpeg_decompress_struct& cinfo) { jpeg_destroy_decompress(&cinfo); }

// Runs body(cinfo, job) on a fresh compressor or decompressor (as body takes) using
// errors, and destroys it after. True when the body returned true; false when it
// returned false or a library error ended it (errors.code then set). The body keeps no
// C++ object with a destructor in its frame, since an error jumps over it.
template <class Library, class Job>
bool Run(Job& job, Errors& errors, bool (*body)(Library&, Job&)) {
  Library cinfo;
  Init(errors);
  cinfo.err = &errors.pub;
  if (setjmp(errors.jump)) {
    Destroy(cinfo);
    return false;
  }
  Create(cinfo);
  const bool done = body(cinfo, job);
  Destroy(cinfo);
  return done;
}

// A compressor's destination: a growing vector of our own, freed with the job after
// success and after a library error alike (the library's memory destination leaves its
// pointer stale until the encode ends). With keep off it only counts the bytes through
// one reused window (the size curve's sizes).
struct Output {
  jpeg_destination_mgr pub{};
  bool keep = true;
  size_t expected = size_t(1) << 16;  // the first size, when kept
  std::vector<uint8_t> bytes;
  int64_t dropped = 0;  // bytes counted and let go

  // Makes this the compressor's destination.
  void Attach(jpeg_compress_struct& cinfo);
  int64_t Size() const { return dropped + static_cast<int64_t>(bytes.size() - pub.free_in_buffer); }
  // The bytes written, the vector handed over without a copy.
  std::vector<uint8_t> Take();
};

// The blocks of a large picture, its analysis and its JPEG take megabytes touched for
// the first time by the encode; in large pages that costs a few faults instead of
// thousands. Only a hint: it changes no byte.
void PreferLargePages(const void* start, size_t bytes);

}  // namespace libjpeg
