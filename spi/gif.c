/* SPDX-License-Identifier: MIT */
/*
 * GIF through giflib: the first frame, drawn at its place on the logical screen filled
 * with the background colour, as an 8-bit DIB with the frame's palette. The transparent
 * index keeps its palette colour.
 */
#include <stdlib.h>
#include <string.h>

#include <gif_lib.h>

#include "SpiCommon.h"

/* Decodes by pulling: giflib calls stream_read, which copies from the source at the position kept
   in Stream. Both measure and decode begin with open_first_frame, which stops once the first image
   descriptor is read, when sizes and colour maps are known but no row has been decoded. From there
   decode allocates the DIB, sets the palette, fills the background and draws the rows over it. The
   Stream sits on the caller's stack and must outlive the giflib handle that points to it. */
static const char* const about[] = {"00IN", "lumesa GIF reader (giflib)", "*.gif", "GIF"};

static int probe(const unsigned char* head, size_t n) {
  return n >= 6 && (memcmp(head, "GIF87a", 6) == 0 || memcmp(head, "GIF89a", 6) == 0);
}

typedef struct {
  const SpiSource* src;
  size_t pos;
} Stream;

static int stream_read(GifFileType* gif, GifByteType* buf, int size) {
  Stream* s = (Stream*)gif->UserData;
  if (size <= 0) return 0;
  size_t n = spi_source_read(s->src, s->pos, buf, (size_t)size);
  /* Advances by what was really read; a short count tells giflib that the source has ended. */
  s->pos += n;
  return (int)n;
}

/* Opens the file and reads up to the first frame's descriptor; null when there is none. */
static GifFileType* open_first_frame(Stream* stream, const SpiSource* src) {
  int error = 0;
  stream->src = src;
  stream->pos = 0;
  GifFileType* gif = DGifOpen(stream, stream_read, &error);
  if (!gif) return NULL;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) != GIF_OK) break;
    if (type == IMAGE_DESC_RECORD_TYPE) {
      if (DGifGetImageDesc(gif) != GIF_OK) break;
      return gif;
    }
    if (type != EXTENSION_RECORD_TYPE) break;
    int code;
    GifByteType* block = NULL;
    if (DGifGetExtension(gif, &code, &block) != GIF_OK) break;
    /* Sub-blocks must be drained before the next record type can be read. giflib sets block to
       null after the last one. */
    while (block && DGifGetExtensionNext(gif, &block) == GIF_OK) {
    }
    if (block) break; /* the extension's blocks ended in an error */
  }
  DGifCloseFile(gif, &error);
  return NULL;
}

/* Needs the first descriptor already read, because a screen side of 0 falls back to the frame's
   side. */
static void canvas_size(const GifFileType* gif, int* width, int* height) {
  *width = gif->SWidth > 0 ? gif->SWidth : gif->Image.Width;
  *height = gif->SHeight > 0 ? gif->SHeight : gif->Image.Height;
}

static int measure(const SpiSource* src, int* width, int* height, int* bitCount) {
  Stream stream;
  GifFileType* gif = open_first_frame(&stream, src);
  if (!gif) return SPI_BROKEN_DATA;
  canvas_size(gif, width, height);
  *bitCount = 8;
  int error;
  DGifCloseFile(gif, &error);
  return SPI_SUCCESS;
}

static void set_palette(SpiDib* dib, const GifFileType* gif) {
  /* A frame's own colour map takes precedence over the global one. */
  const ColorMapObject* map = gif->Image.ColorMap ? gif->Image.ColorMap : gif->SColorMap;
  /* Entries past the map's end stay black: a 4-colour map leaves 4 to 255 at zero. */
  memset(dib->palette, 0, 256 * sizeof(RGBQUAD));
  if (!map) {
    spi_dib_grey_palette(dib);
    return;
  }
  int count = map->ColorCount < 256 ? map->ColorCount : 256;
  for (int i = 0; i < count; ++i) {
    dib->palette[i].rgbRed = map->Colors[i].Red;
    dib->palette[i].rgbGreen = map->Colors[i].Green;
    dib->palette[i].rgbBlue = map->Colors[i].Blue;
  }
}

static int draw_frame(GifFileType* gif, SpiDib* dib, SPI_PROGRESS progress, intptr_t lData) {
  const GifImageDesc* d = &gif->Image;
  if (d->Width <= 0 || d->Height <= 0) return SPI_BROKEN_DATA;
  GifPixelType* line = (GifPixelType*)malloc((size_t)d->Width);
  if (!line) return SPI_OUT_OF_MEMORY;
  /* Interlaced frames store rows in four passes. */
  static const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
  int passes = d->Interlace ? 4 : 1, done = 0, rc = SPI_SUCCESS;
  for (int p = 0; p < passes && rc == SPI_SUCCESS; ++p) {
    /* Here r is the row's place in the frame, not its order in the file. An interlaced frame 10
       rows high arrives as 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9. */
    for (int r = d->Interlace ? start[p] : 0; r < d->Height; r += d->Interlace ? step[p] : 1) {
      /* Rows outside the screen are read too, since the compressed data can only be decoded in
         sequence. */
      if (DGifGetLine(gif, line, d->Width) != GIF_OK) {
        rc = SPI_BROKEN_DATA;
        break;
      }
      int y = d->Top + r, x0 = d->Left;
      if (y < dib->height && x0 < dib->width) {
        /* Clips at the right edge: with a screen 100 wide, a frame 50 wide at Left 80 copies 20
           pixels. */
        int n = dib->width - x0 < d->Width ? dib->width - x0 : d->Width;
        memcpy(spi_dib_row(dib, y) + x0, line, (size_t)n);
      }
      /* Counts decoded rows rather than y, which jumps about when interlaced; the callback is
         asked once per 256 rows. */
      if ((++done & 255) == 0 && spi_progress(progress, done, d->Height, lData)) {
        rc = SPI_ABORTED;
        break;
      }
    }
  }
  free(line);
  return rc;
}

static int decode(const SpiSource* src, SpiDib* dib, SPI_PROGRESS progress, intptr_t lData) {
  Stream stream;
  GifFileType* gif = open_first_frame(&stream, src);
  if (!gif) return SPI_BROKEN_DATA;
  int width, height, error;
  canvas_size(gif, &width, &height);
  int rc = spi_dib_alloc(dib, width, height, 8);
  if (rc == SPI_SUCCESS) {
    set_palette(dib, gif);
    /* The background index refers to the global map, so without one index 0 is used. */
    int background = gif->SColorMap && gif->SBackGroundColor < 256 ? gif->SBackGroundColor : 0;
    for (int y = 0; y < height; ++y) memset(spi_dib_row(dib, y), background, (size_t)width);
    /* On failure the DIB stays allocated, and GetPicture frees it. */
    rc = draw_frame(gif, dib, progress, lData);
  }
  DGifCloseFile(gif, &error);
  return rc;
}

/* The 6 head bytes are the signature probe compares. Stream is 1 because all reading goes through
   stream_read, and the null profile makes GetPictureColorProfile report sRGB. */
const SpiFormat spi_format = {about, 4, 6, 1, probe, measure, decode, NULL};
