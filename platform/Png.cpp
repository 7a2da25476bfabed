// SPDX-License-Identifier: GPL-3.0-or-later
#include "Png.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <string>
#include <vector>

#include <QCoreApplication>

#include "Bitmap.h"
#include "DecodeTarget.h"
#include "Exceptions.h"
#include "Files.h"
#include "Strings.h"

namespace {


// Decodes a PNG held in memory into a QImage through libpng. Decode checks the signature and fills
// a job whose row table lives in its own frame. RunDecode gives that job to libpng as error and
// read context, so the callbacks reach the input position and the message buffer through it.
// Failures come back as false with their cause left in the job, and Decode turns them into
// exceptions once libpng's structures are destroyed. LoadFromFile asks for alpha and colour chunks
// too and lets TBitmap split picture and transparency.
struct PngJob : DecodeTarget {
  const uint8_t* data;
  size_t size;
  // Never passes size, because OnRead compares before it advances; size - pos therefore cannot
  // wrap.
  size_t pos = 0;
  std::vector<png_bytep>* rows;  // owned by the caller
  bool keepAlpha = false;
  colour::PngColourChunks* colourChunks = nullptr;  // filled when asked for
  char message[256] = {0};
  // Kept in the job rather than in a local of RunDecode: a plain local changed after setjmp has no
  // reliable value after the jump.
  bool pixelsDone = false;
};

// libpng requires that this callback does not return, so it jumps to the setjmp in RunDecode. The
// text is copied first, cut to 255 bytes, because Decode reports it after the png structure is
// gone.
void OnError(png_structp png, png_const_charp message) {
  auto* job = static_cast<PngJob*>(png_get_error_ptr(png));
  std::snprintf(job->message, sizeof job->message, "%s", message ? message : "");
  png_longjmp(png, 1);
}

// An empty handler silences warnings; with a null one libpng would print them to stderr.
void OnWarning(png_structp, png_const_charp) {}

void OnRead(png_structp png, png_bytep out, png_size_t length) {
  auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
  // Comparing with the bytes left avoids the overflow that pos + length could have. png_error does
  // not return, so the copy below runs only when enough input remains.
  if (job->size - job->pos < length) png_error(png, "the file ends before the picture does");
  std::memcpy(out, job->data + job->pos, length);
  job->pos += length;
}

// The row pointers lead straight into the image's memory, so libpng writes there without a second
// buffer. An exception from the resize becomes Failure::NoMemory here, as one passing through
// RunDecode would skip the destruction of libpng's structures.
bool Allocate(PngJob& job, png_uint_32 width, png_uint_32 height, QImage::Format format) {
  if (!job.Allocate(width, height, format)) return false;
  try {
    job.rows->resize(height);
    for (png_uint_32 y = 0; y < height; ++y) (*job.rows)[y] = job.image.scanLine(static_cast<int>(y));
  } catch (...) {
    job.failure = Failure::NoMemory;
    return false;
  }
  return true;
}

// The chunks that say what colour space the pixels are in; libpng has checked and
// decompressed them. libpng 1.6.39 knows no cICP: it comes as an unknown chunk. Losing
// them to a lack of memory costs only the colour space.
void TakeColourChunks(png_structp png, png_infop info, colour::PngColourChunks& chunks) noexcept {
  try {
    png_unknown_chunkp unknowns = nullptr;
    const int count = png_get_unknown_chunks(png, info, &unknowns);
    // The first cICP chunk of exactly four bytes wins and ends the search.
    for (int i = 0; i < count && !chunks.cicp; ++i)
      if (std::memcmp(unknowns[i].name, "cICP", 4) == 0 && unknowns[i].size == 4)
        chunks.cicp = {unknowns[i].data[0], unknowns[i].data[1], unknowns[i].data[2], unknowns[i].data[3]};
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 length = 0;
    // The profile's memory belongs to the info structure, so it is copied to outlive it.
    if (png_get_iCCP(png, info, &name, &compression, &profile, &length) == PNG_INFO_iCCP && profile)
      chunks.iccp.emplace(profile, profile + length);
    int intent = 0;
    chunks.srgb = png_get_sRGB(png, info, &intent) == PNG_INFO_sRGB;
    png_fixed_point gamma = 0;
    // Fixed-point values are scaled by 100000: 45455 means 0.45455. Zero and negative values are
    // dropped before the cast to unsigned.
    if (png_get_gAMA_fixed(png, info, &gamma) == PNG_INFO_gAMA && gamma > 0) chunks.gamma = static_cast<uint32_t>(gamma);
    png_fixed_point c[8] = {};
    // One negative coordinate discards the whole set, since the casts would turn it into a huge
    // positive number.
    if (png_get_cHRM_fixed(png, info, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7]) == PNG_INFO_cHRM &&
        std::all_of(c, c + 8, [](png_fixed_point v) { return v >= 0; }))
      chunks.chrm = {uint32_t(c[0]), uint32_t(c[1]), uint32_t(c[2]), uint32_t(c[3]),
                     uint32_t(c[4]), uint32_t(c[5]), uint32_t(c[6]), uint32_t(c[7])};
  } catch (...) {
    // A half-filled set could describe a wrong colour space, so all of it goes.
    chunks = colour::PngColourChunks();
  }
}

// Drives libpng; nothing with a destructor lives in this frame (png_longjmp).
bool RunDecode(PngJob& job) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &job, OnError, OnWarning);
  if (!png) {
    job.failure = Failure::NoMemory;
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    job.failure = Failure::NoMemory;
    return false;
  }
  // libpng errors raised after this point land here. png and info are set before setjmp and stay
  // unchanged until they are destroyed, so both are still valid to free after a jump.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    // Damage after the last pixel row (a lost IEND, say) costs no pixels.
    if (job.pixelsDone) return true;
    if (job.failure == Failure::None) job.failure = Failure::Library;
    return false;
  }
  png_set_read_fn(png, &job, OnRead);
  // Ancillary chunks cannot make the reader hold more than this.
  png_set_chunk_malloc_max(png, 64u << 20);
  // Must precede png_read_info, which is where the chunk is met and would be discarded.
  if (job.colourChunks) png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, reinterpret_cast<png_const_bytep>("cICP"), 1);
  png_read_info(png, info);
  if (job.colourChunks) TakeColourChunks(png, info, *job.colourChunks);
  png_uint_32 width = 0, height = 0;
  int depth = 0, colour = 0, interlace = 0;
  png_get_IHDR(png, info, &width, &height, &depth, &colour, &interlace, nullptr, nullptr);
  png_set_expand(png);  // palette, low-bit grey and tRNS to 8-bit channels
  // Scales instead of cutting off the low byte: a 16-bit value of 255 becomes 1, not 0.
  png_set_scale_16(png);
  if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  // colour is the type stored in the file, so a palette or plain RGB picture shows its
  // transparency only through tRNS.
  const bool alpha =
      job.keepAlpha && ((colour & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0);
  if (!alpha) png_set_strip_alpha(png);
  // Format_ARGB32 is one 32-bit word a pixel: B, G, R, A in memory on little-endian
  // machines, A, R, G, B on big-endian ones.
  if (!alpha || Q_BYTE_ORDER == Q_LITTLE_ENDIAN)
    png_set_bgr(png);
  else
    png_set_swap_alpha(png);
  // Has to be set before png_read_update_info; png_read_image then merges the passes of an
  // interlaced picture into full rows.
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  // The image is allocated for this layout: a width of 100 must give 300 bytes a row, or 400 with
  // alpha. Longer rows would be written past the scan lines.
  if (png_get_rowbytes(png, info) != static_cast<size_t>(width) * (alpha ? 4 : 3)) {
    std::snprintf(job.message, sizeof job.message, "unexpected row layout");
    job.failure = Failure::Library;
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  if (!Allocate(job, width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_BGR888)) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_read_image(png, job.rows->data());
  job.pixelsDone = true;
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace

namespace {
QImage Decode(const uint8_t* data, size_t size, bool keepAlpha, colour::PngColourChunks* colourChunks) {
  std::vector<png_bytep> rows;
  PngJob job;
  job.colourChunks = colourChunks;
  job.data = data;
  job.size = size;
  job.rows = &rows;
  job.keepAlpha = keepAlpha;
  // The length test comes first because the comparison reads eight bytes.
  if (size < 8 || png_sig_cmp(data, 0, 8) != 0) throw EInvalidGraphic(FromQ(QCoreApplication::translate("Exception", "PNG画像ではありません")));
  if (RunDecode(job)) return std::move(job.image);
  // Tried before the general error, or a failed allocation would be reported as a damaged PNG.
  job.ThrowAllocationFailure();
  throw EInvalidGraphic(FillIn(QCoreApplication::translate("Exception", "PNG画像が壊れています (%1)"), {job.message}));
}
}  // namespace

QImage DecodePng(const uint8_t* data, size_t size) { return Decode(data, size, false, nullptr); }

QImage DecodePngKeepingAlpha(const uint8_t* data, size_t size, colour::PngColourChunks* colourChunks) {
  return Decode(data, size, true, colourChunks);
}

void TGLDPNG::LoadFromFile(const std::string& path) {
  std::vector<uint8_t> bytes = ReadWholeFile(path);
  // Filled apart from the members, so a decode that throws leaves the previous picture and its
  // chunks in place.
  colour::PngColourChunks chunks;
  const TBitmap picture(DecodePngKeepingAlpha(bytes.data(), bytes.size(), &chunks));
  colourChunks_ = std::move(chunks);
  image_ = picture.Image();
  alpha_ = picture.Alpha();
}
