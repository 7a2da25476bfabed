/* SPDX-License-Identifier: MIT */
/*
 * JPEG XL through libjxl: the first frame, 8 bits per sample, alpha dropped, stored
 * orientation kept. Grey pictures become 8-bit DIBs with a grey palette.
 */
#include <stdlib.h>
#include <string.h>

#include <jxl/decode.h>
#include <jxl/resizable_parallel_runner.h>

#include "MadeProfiles.h"
#include "SpiCommon.h"

static const char* const about[] = {"00IN", "lumesa JPEG XL reader (libjxl)", "*.jxl", "JPEG XL"};

static int probe(const unsigned char* head, size_t n) {
  JxlSignature sig = JxlSignatureCheck(head, n);
  return sig == JXL_SIG_CODESTREAM || sig == JXL_SIG_CONTAINER;
}

typedef struct {
  JxlDecoder* decoder;
  void* runner;
  JxlBasicInfo info;
} Jxl;

static void close_jxl(Jxl* j) {
  if (j->decoder) JxlDecoderDestroy(j->decoder);
  if (j->runner) JxlResizableParallelRunnerDestroy(j->runner);
}

/* Runs the decoder up to the basic information; returns a result code. A decoder of
   pixels gets threads, which must be set before it starts. */
static int open_jxl(Jxl* j, const SpiSource* src, int events) {
  memset(j, 0, sizeof *j);
  j->decoder = JxlDecoderCreate(NULL);
  if (!j->decoder) return SPI_OUT_OF_MEMORY;
  if (events & JXL_DEC_FULL_IMAGE) {
    j->runner = JxlResizableParallelRunnerCreate(NULL);
    if (j->runner && JxlDecoderSetParallelRunner(j->decoder, JxlResizableParallelRunner, j->runner) != JXL_DEC_SUCCESS)
      return SPI_BROKEN_DATA;
  }
  if (JxlDecoderSubscribeEvents(j->decoder, JXL_DEC_BASIC_INFO | events) != JXL_DEC_SUCCESS ||
      JxlDecoderSetKeepOrientation(j->decoder, JXL_TRUE) != JXL_DEC_SUCCESS ||
      JxlDecoderSetInput(j->decoder, src->data, src->size) != JXL_DEC_SUCCESS)
    return SPI_BROKEN_DATA;
  JxlDecoderCloseInput(j->decoder);
  if (JxlDecoderProcessInput(j->decoder) != JXL_DEC_BASIC_INFO ||
      JxlDecoderGetBasicInfo(j->decoder, &j->info) != JXL_DEC_SUCCESS)
    return SPI_BROKEN_DATA;
  /* Orientations 5 to 8 swap the sides, but the decoder keeps the stored ones. */
  if (!spi_size_ok(j->info.xsize, j->info.ysize)) return SPI_OUT_OF_MEMORY;
  if (j->runner)
    JxlResizableParallelRunnerSetThreads(j->runner, JxlResizableParallelRunnerSuggestThreads(j->info.xsize, j->info.ysize));
  return SPI_SUCCESS;
}

static int bit_count(const JxlBasicInfo* info) { return info->num_color_channels == 1 ? 8 : 24; }

static int measure(const SpiSource* src, int* width, int* height, int* bitCount) {
  Jxl j;
  int rc = open_jxl(&j, src, 0);
  if (rc == SPI_SUCCESS) {
    *width = (int)j.info.xsize;
    *height = (int)j.info.ysize;
    *bitCount = bit_count(&j.info);
  }
  close_jxl(&j);
  return rc;
}

/* The decoder hands over runs of RGB (or grey) pixels; they go into the DIB as BGR. */
static void put_run(void* opaque, size_t x, size_t y, size_t n, const void* pixels) {
  const SpiDib* dib = (const SpiDib*)opaque;
  const unsigned char* in = (const unsigned char*)pixels;
  if (dib->header->biBitCount == 8) {
    memcpy(spi_dib_row(dib, (int)y) + x, in, n);
    return;
  }
  unsigned char* out = spi_dib_row(dib, (int)y) + 3 * x;
  for (size_t i = 0; i < n; ++i, in += 3, out += 3) {
    out[0] = in[2];
    out[1] = in[1];
    out[2] = in[0];
  }
}

static int decode(const SpiSource* src, SpiDib* dib, SPI_PROGRESS progress, intptr_t lData) {
  (void)progress;
  (void)lData;
  Jxl j;
  int rc = open_jxl(&j, src, JXL_DEC_FULL_IMAGE);
  if (rc == SPI_SUCCESS) rc = spi_dib_alloc(dib, (int)j.info.xsize, (int)j.info.ysize, bit_count(&j.info));
  if (rc == SPI_SUCCESS) {
    if (dib->palette) spi_dib_grey_palette(dib);
    JxlPixelFormat format = {(uint32_t)(dib->palette ? 1 : 3), JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    rc = SPI_BROKEN_DATA;
    for (;;) {
      JxlDecoderStatus status = JxlDecoderProcessInput(j.decoder);
      if (status == JXL_DEC_NEED_IMAGE_OUT_BUFFER) {
        if (JxlDecoderSetImageOutCallback(j.decoder, &format, put_run, dib) != JXL_DEC_SUCCESS) break;
      } else if (status == JXL_DEC_FULL_IMAGE) {
        rc = SPI_SUCCESS; /* the first frame is all we show */
        break;
      } else {
        break; /* an error, or input that ends too early */
      }
    }
  }
  close_jxl(&j);
  return rc;
}

/* Whether the structured colour encoding says sRGB: its own sRGB curve, or a gamma of
   1/2.2, with sRGB's primaries and D65 white. A picture made from a PNG marked with gAMA
   and cHRM carries the latter, and the profile libjxl makes up for it is a pure 2.2
   curve that would be taken for a space of its own. */
static int encoding_is_srgb(const JxlColorEncoding* e) {
  if (e->color_space != JXL_COLOR_SPACE_RGB && e->color_space != JXL_COLOR_SPACE_GRAY) return 0;
  LumesaPrimaries p = lumesa_srgb_primaries;
  if (e->white_point == JXL_WHITE_POINT_CUSTOM) {
    p.white[0] = e->white_point_xy[0];
    p.white[1] = e->white_point_xy[1];
  } else if (e->white_point != JXL_WHITE_POINT_D65) {
    return 0;
  }
  if (e->color_space == JXL_COLOR_SPACE_RGB) {
    if (e->primaries == JXL_PRIMARIES_CUSTOM) {
      memcpy(p.red, e->primaries_red_xy, sizeof p.red);
      memcpy(p.green, e->primaries_green_xy, sizeof p.green);
      memcpy(p.blue, e->primaries_blue_xy, sizeof p.blue);
    } else if (e->primaries != JXL_PRIMARIES_SRGB) {
      return 0;
    }
  }
  if (e->transfer_function == JXL_TRANSFER_FUNCTION_SRGB) return lumesa_primaries_are_srgb(&p);
  return e->transfer_function == JXL_TRANSFER_FUNCTION_GAMMA && lumesa_gamma_means_srgb(e->gamma, &p);
}

/* The profile of the pixels as the decoder delivers them: for pictures stored in XYB
   that may be another space than the original's. NULL for sRGB. */
static int profile(const SpiSource* src, unsigned char** icc, size_t* size) {
  Jxl j;
  int rc = open_jxl(&j, src, JXL_DEC_COLOR_ENCODING);
  if (rc == SPI_SUCCESS) {
    JxlPixelFormat format = {(uint32_t)(bit_count(&j.info) == 8 ? 1 : 3), JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    size_t n = 0;
    rc = SPI_BROKEN_DATA;
    JxlColorEncoding encoding;
    const int ready = JxlDecoderProcessInput(j.decoder) == JXL_DEC_COLOR_ENCODING;
    if (ready &&
        JxlDecoderGetColorAsEncodedProfile(j.decoder, NULL, JXL_COLOR_PROFILE_TARGET_DATA, &encoding) ==
            JXL_DEC_SUCCESS &&
        encoding_is_srgb(&encoding)) {
      rc = SPI_SUCCESS;
    } else if (ready &&
               JxlDecoderGetICCProfileSize(j.decoder, &format, JXL_COLOR_PROFILE_TARGET_DATA, &n) == JXL_DEC_SUCCESS &&
               n > 0) {
      *icc = (unsigned char*)malloc(n);
      if (!*icc)
        rc = SPI_OUT_OF_MEMORY;
      else if (JxlDecoderGetColorAsICCProfile(j.decoder, &format, JXL_COLOR_PROFILE_TARGET_DATA, *icc, n) !=
               JXL_DEC_SUCCESS) {
        free(*icc);
        *icc = NULL;
      } else {
        *size = n;
        rc = SPI_SUCCESS;
      }
    }
  }
  close_jxl(&j);
  return rc;
}

const SpiFormat spi_format = {about, 4, 16, 0, probe, measure, decode, profile};
