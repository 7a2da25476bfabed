// SPDX-License-Identifier: GPL-3.0-or-later
#include "LibJpeg.h"

#include <new>
#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace libjpeg {

namespace {

void OnFatal(j_common_ptr cinfo) {
  // The cast holds because pub is the first member of Errors. The message is formatted before the
  // jump, since Run's frame then destroys cinfo.
  auto* errors = reinterpret_cast<Errors*>(cinfo->err);
  errors->code = cinfo->err->msg_code;
  cinfo->err->format_message(cinfo, errors->message);
  std::longjmp(errors->jump, 1);
}

void OnMessage(j_common_ptr cinfo, int level) {
  auto* errors = reinterpret_cast<Errors*>(cinfo->err);
  // libjpeg gives warnings level -1 and trace messages 0 or more, so traces stop here.
  if (level < 0 && errors->warned) errors->warned(*errors, errors->pub.msg_code);
}

void OnOutput(j_common_ptr) {}

// False when memory runs out. The library's error exit jumps, so it is taken only
// after the handler has ended: a jump out of a live catch block is undefined.
bool Resize(Output& out, size_t size) {
  try {
    out.bytes.reserve(size);
    // Advised between reserve and resize, because resize zero-fills the new bytes and so touches
    // their pages first.
    PreferLargePages(out.bytes.data() + out.bytes.size(), out.bytes.capacity() - out.bytes.size());
    out.bytes.resize(size);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

void StartOutput(j_compress_ptr cinfo) {
  auto* out = reinterpret_cast<Output*>(cinfo->dest);
  if (!Resize(*out, out->keep ? out->expected : size_t(1) << 16)) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
  out->pub.next_output_byte = out->bytes.data();
  out->pub.free_in_buffer = out->bytes.size();
}

boolean OutputFull(j_compress_ptr cinfo) {
  auto* out = reinterpret_cast<Output*>(cinfo->dest);
  const size_t used = out->bytes.size();
  if (!out->keep) {
    // The whole window counts, whatever free_in_buffer says: libjpeg calls this when the buffer is
    // full, and the next bytes overwrite it from the start.
    out->dropped += static_cast<int64_t>(used);
    out->pub.next_output_byte = out->bytes.data();
    out->pub.free_in_buffer = used;
    return TRUE;
  }
  if (!Resize(*out, used * 2)) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
  // Resizing may have moved the bytes, so the pointer is taken afresh: 65536 used become 131072,
  // with 65536 free.
  out->pub.next_output_byte = out->bytes.data() + used;
  out->pub.free_in_buffer = out->bytes.size() - used;
  return TRUE;
}

void EndOutput(j_compress_ptr) {}

}  // namespace

void Init(Errors& errors) {
  jpeg_std_error(&errors.pub);
  errors.pub.error_exit = OnFatal;
  errors.pub.emit_message = OnMessage;
  errors.pub.output_message = OnOutput;
  errors.code = 0;
  errors.message[0] = 0;
}

void Output::Attach(jpeg_compress_struct& cinfo) {
  pub.init_destination = StartOutput;
  pub.empty_output_buffer = OutputFull;
  pub.term_destination = EndOutput;
  cinfo.dest = &pub;
}

std::vector<uint8_t> Output::Take() {
  // Cuts the unwritten tail. Size() must be read before this, as the move empties the vector.
  bytes.resize(bytes.size() - pub.free_in_buffer);
  pub.free_in_buffer = 0;
  return std::move(bytes);
}

void PreferLargePages(const void* start, size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr uintptr_t kLarge = uintptr_t(2) << 20;
  // Rounds inward to whole 2 MiB pages: 3 MiB starting at 1 MiB gives 2 to 4 MiB, while 1 MiB
  // there gives an empty range and no call.
  const auto begin = (reinterpret_cast<uintptr_t>(start) + kLarge - 1) & ~(kLarge - 1);
  const auto end = (reinterpret_cast<uintptr_t>(start) + bytes) & ~(kLarge - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)start, (void)bytes;
#endif
}

}  // namespace libjpeg
