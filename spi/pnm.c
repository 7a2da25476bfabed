/* SPDX-License-Identifier: MIT */
/*
 * PBM, PGM, PPM and PAM through libnetpbm: the first image of the file. Samples are
 * scaled from maxval to 8 bits; grey (with or without alpha) gives an 8-bit DIB with a
 * grey palette, three or four planes an RGB one with the fourth (alpha) dropped.
 * libnetpbm ends the process on a read error unless given a jump buffer: it gets one.
 */
#define _GNU_SOURCE /* fopencookie */
#include <setjmp.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <netpbm/pam.h>

#include "SpiCommon.h"

static const char* const about[] = {"00IN", "lumesa PNM/PAM reader (libnetpbm)", "*.pbm;*.pgm;*.ppm;*.pnm;*.pam",
                                    "Netpbm"};

static int probe(const unsigned char* head, size_t n) {
  return n >= 3 && head[0] == 'P' && head[1] >= '1' && head[1] <= '7' && strchr(" \t\r\n", head[2]) && head[2];
}

/* libnetpbm's messages would go to stderr; the result code says enough. */
static void quiet(const char* message) { (void)message; }

static int planes_ok(const struct pam* pam) { return pam->depth >= 1 && pam->depth <= 4 && pam->maxval >= 1; }
static int bit_count(const struct pam* pam) { return pam->depth <= 2 ? 8 : 24; }

/* libnetpbm reads a FILE; this one reads the source. */
typedef struct {
  const SpiSource* src;
  uint64_t pos;
} Stream;

static ssize_t stream_read(void* cookie, char* buf, size_t size) {
  Stream* s = (Stream*)cookie;
  size_t n = spi_source_read(s->src, s->pos, buf, size);
  s->pos += n;
  return (ssize_t)n;
}

static FILE* open_stream(Stream* stream, const SpiSource* src) {
  cookie_io_functions_t io = {stream_read, NULL, NULL, NULL};
  stream->src = src;
  stream->pos = 0;
  return fopencookie(stream, "rb", io);
}

/* A sample beyond maxval must not index past the scale table. */
static inline sample clamp(sample s, sample maxval) { return s > maxval ? maxval : s; }

/* Reads the header, and the pixels into dib when it is given; returns a result code. */
static int read_pam(const SpiSource* src, struct pam* pam, SpiDib* dib, SPI_PROGRESS progress, intptr_t lData) {
  Stream stream;
  FILE* volatile file = open_stream(&stream, src);
  if (!file) return SPI_OUT_OF_MEMORY;
  tuple* volatile row = NULL;
  unsigned char* volatile scale = NULL;
  volatile int rc = SPI_BROKEN_DATA;
  jmp_buf jump;
  jmp_buf* previous = NULL;
  pm_setusererrormsgfn(quiet);
  pm_setusermessagefn(quiet);
  pm_setjmpbufsave(&jump, &previous);
  if (setjmp(jump) != 0) goto done; /* libnetpbm found the file damaged */

  /* PAM_STRUCT_SIZE(tuple_type), without the macro's member access through a null pointer. */
  pnm_readpaminit(file, pam, offsetof(struct pam, tuple_type) + sizeof pam->tuple_type);
  if (!planes_ok(pam)) {
    rc = SPI_UNKNOWN_FORMAT;
    goto done;
  }
  if (!spi_size_ok((uint64_t)pam->width, (uint64_t)pam->height)) {
    rc = SPI_OUT_OF_MEMORY;
    goto done;
  }
  if (!dib) {
    rc = SPI_SUCCESS;
    goto done;
  }
  rc = spi_dib_alloc(dib, pam->width, pam->height, bit_count(pam));
  scale = (unsigned char*)malloc((size_t)pam->maxval + 1);
  if (rc != SPI_SUCCESS || !scale) {
    rc = SPI_OUT_OF_MEMORY;
    goto done;
  }
  if (dib->palette) spi_dib_grey_palette(dib);
  for (sample s = 0; s <= pam->maxval; ++s) scale[s] = (unsigned char)((s * 255 + pam->maxval / 2) / pam->maxval);
  row = pnm_allocpamrow(pam);
  rc = SPI_BROKEN_DATA;
  for (int y = 0; y < pam->height; ++y) {
    pnm_readpamrow(pam, row);
    unsigned char* out = spi_dib_row(dib, y);
    if (dib->palette) {
      for (int x = 0; x < pam->width; ++x) out[x] = scale[clamp(row[x][0], pam->maxval)];
    } else {
      for (int x = 0; x < pam->width; ++x, out += 3) {
        out[0] = scale[clamp(row[x][2], pam->maxval)];
        out[1] = scale[clamp(row[x][1], pam->maxval)];
        out[2] = scale[clamp(row[x][0], pam->maxval)];
      }
    }
    if ((y & 255) == 255 && spi_progress(progress, y + 1, pam->height, lData)) {
      rc = SPI_ABORTED;
      goto done;
    }
  }
  rc = SPI_SUCCESS;
done:
  pm_setjmpbuf(previous);
  if (row) pnm_freepamrow(row);
  free(scale);
  fclose(file);
  return rc;
}

static int measure(const SpiSource* src, int* width, int* height, int* bitCount) {
  struct pam pam;
  int rc = read_pam(src, &pam, NULL, NULL, 0);
  if (rc == SPI_SUCCESS) {
    *width = pam.width;
    *height = pam.height;
    *bitCount = bit_count(&pam);
  }
  return rc;
}

static int decode(const SpiSource* src, SpiDib* dib, SPI_PROGRESS progress, intptr_t lData) {
  struct pam pam;
  return read_pam(src, &pam, dib, progress, lData);
}

const SpiFormat spi_format = {about, 4, 3, 1, probe, measure, decode, NULL};
