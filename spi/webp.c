/* SPDX-License-Identifier: MIT */
/* WebP through libwebp: still pictures; animations are refused. The ICC chunk is
   read through libwebp's demuxer. */
#include <string.h>

#include <webp/decode.h>
#include <webp/demux.h>

#include "SpiCommon.h"

/* Reads a WebP picture from memory, with no state kept between calls. Measuring and decoding both
   parse the header through the same check first, so they agree on size, depth and refusals, and
   pixels go into a DIB allocated from those values. The profile is read separately from the
   container, without that check. */
static const char* const about[] = {"00IN", "lumesa WebP reader (libwebp)", "*.webp", "WebP"};

static int probe(const unsigned char* head, size_t n) {
  /* The size in bytes 4 to 7 is skipped; stopping after "VP8" accepts the chunk names "VP8 ",
     "VP8L" and "VP8X" alike. */
  return n >= 16 && memcmp(head, "RIFF", 4) == 0 && memcmp(head + 8, "WEBPVP8", 7) == 0;
}

static int features(const SpiSource* src, WebPBitstreamFeatures* f) {
  VP8StatusCode status = WebPGetFeatures(src->data, src->size, f);
  if (status == VP8_STATUS_OK) return f->has_animation ? SPI_UNKNOWN_FORMAT : SPI_SUCCESS;
  return status == VP8_STATUS_UNSUPPORTED_FEATURE ? SPI_UNKNOWN_FORMAT : SPI_BROKEN_DATA;
}

static int measure(const SpiSource* src, int* width, int* height, int* bitCount) {
  WebPBitstreamFeatures f;
  /* The outputs are filled even when this fails, so they count only with SPI_SUCCESS. */
  int rc = features(src, &f);
  *width = f.width;
  *height = f.height;
  *bitCount = f.has_alpha ? 32 : 24;
  return rc;
}

static int decode(const SpiSource* src, SpiDib* dib, SPI_PROGRESS progress, intptr_t lData) {
  (void)progress;
  (void)lData;
  WebPBitstreamFeatures f;
  int rc = features(src, &f);
  if (rc == SPI_SUCCESS) rc = spi_dib_alloc(dib, f.width, f.height, f.has_alpha ? 32 : 24);
  if (rc != SPI_SUCCESS) return rc;
  /* Straight into the DIB's rows, colour as stored; alpha in the fourth byte. */
  size_t size = dib->stride * (size_t)dib->height;
  /* Given the buffer's size, libwebp returns null instead of writing past its end. */
  uint8_t* done = f.has_alpha ? WebPDecodeBGRAInto(src->data, src->size, dib->bits, size, (int)dib->stride)
                              : WebPDecodeBGRInto(src->data, src->size, dib->bits, size, (int)dib->stride);
  return done ? SPI_SUCCESS : SPI_BROKEN_DATA;
}

static int profile(const SpiSource* src, unsigned char** icc, size_t* size) {
  WebPData data = {src->data, src->size};
  WebPDemuxer* demux = WebPDemux(&data);
  if (!demux) return SPI_BROKEN_DATA;
  int rc = SPI_SUCCESS;
  WebPChunkIterator chunk;
  /* Without a profile the result is still success and the outputs stay untouched. */
  if ((WebPDemuxGetI(demux, WEBP_FF_FORMAT_FLAGS) & ICCP_FLAG) && WebPDemuxGetChunk(demux, "ICCP", 1, &chunk)) {
    *icc = spi_copy(chunk.chunk.bytes, chunk.chunk.size);
    *size = chunk.chunk.size;
    if (!*icc && chunk.chunk.size > 0) rc = SPI_OUT_OF_MEMORY;
    /* The iterator must be released before its demuxer is deleted. */
    WebPDemuxReleaseChunkIterator(&chunk);
  }
  WebPDemuxDelete(demux);
  return rc;
}

const SpiFormat spi_format = {about, 4, 16, 0, probe, measure, decode, profile};
