/* SPDX-License-Identifier: MIT */
/*
 * Helpers shared by the decoder plug-ins: reading the source, size limits, building
 * the DIB that GetPicture hands over, and GetPluginInfo. Linked into each plug-in;
 * nothing here is exported.
 */
#ifndef LUMESA_SPI_COMMON_H
#define LUMESA_SPI_COMMON_H

#include <stddef.h>
#include <stdint.h>

#include "SpiApi.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Pictures larger than this are refused before anything is allocated for them. */
#define SPI_MAX_SIDE 65535u
#define SPI_MAX_PIXELS (1u << 28)

/* Reads up to n bytes from the start of the open file fd without moving its offset.
   Returns how many were read (0 on error). */
size_t spi_read_head(intptr_t fd, void* buf, size_t n);

/* Non-zero when a picture of width x height may be decoded. */
int spi_size_ok(uint64_t width, uint64_t height);

/* The bytes of the source of GetPictureInfo and GetPicture: a file from offset len
   (flag & 7 == 0) or len bytes at buf (flag & 7 == 1). */
typedef struct {
  const unsigned char* data; /* all the bytes, or null when a file is read as needed */
  size_t size;
  void* owned; /* what spi_source_close frees */
  int fd;      /* the file, when it is read as needed; else -1 */
  uint64_t base;
} SpiSource;

/* Returns a result code; on success the source must be closed. A file is read as needed
   when stream is set, else read whole into memory; it is never mapped, since a file cut
   short while mapped would kill the program. */
int spi_source_open(SpiSource* src, const char* buf, intptr_t len, unsigned int flag, int stream);
void spi_source_close(SpiSource* src);
/* Copies up to n bytes from position pos of the source; returns how many. */
size_t spi_source_read(const SpiSource* src, uint64_t pos, void* buf, size_t n);

/* Fills the picture-information record. */
void spi_fill_info(struct PictureInfo* info, int width, int height, int bitCount);

/* A top-down DIB under construction: header (and palette for 8 bits) and rows. */
typedef struct {
  BITMAPINFOHEADER* header;
  RGBQUAD* palette; /* 256 entries when bitCount is 8, else null */
  unsigned char* bits;
  int width, height;
  size_t stride;
} SpiDib;

/* The header of a 32-bit DIB: as long as a BITMAPV4HEADER, with the alpha masks. */
#define SPI_ALPHA_HEADER_SIZE 108u

/* bitCount is 32 (B, G, R, alpha), 24 or 8. Returns a result code; on failure nothing stays allocated. */
int spi_dib_alloc(SpiDib* dib, int width, int height, int bitCount);
static inline unsigned char* spi_dib_row(const SpiDib* dib, int y) { return dib->bits + (size_t)y * dib->stride; }
/* Greyscale ramp in the palette of an 8-bit DIB. */
void spi_dib_grey_palette(SpiDib* dib);
void spi_dib_free(SpiDib* dib);
/* Gives both blocks to the caller of GetPicture. */
void spi_dib_hand_over(SpiDib* dib, HLOCAL* pHBInfo, HLOCAL* pHBm);

/* A copy of n bytes from malloc(), or NULL (for n == 0 too). */
unsigned char* spi_copy(const void* data, size_t n);

/* Asks the progress callback; non-zero means stop. */
int spi_progress(SPI_PROGRESS callback, int num, int denom, intptr_t lData);

/* What each plug-in supplies; the exports of SpiExports.c call it. */
typedef struct {
  /* GetPluginInfo's texts: version, name, then filter/description pairs. */
  const char* const* about;
  int aboutCount;
  /* How many bytes of the file's head probe wants to see. */
  size_t headSize;
  /* Non-zero when the decoder reads through spi_source_read rather than needing data. */
  int stream;
  /* Non-zero when the head (n bytes, maybe fewer than asked) is this format's. */
  int (*probe)(const unsigned char* head, size_t n);
  /* Size and bit count of the picture, without decoding the pixels. */
  int (*measure)(const SpiSource* src, int* width, int* height, int* bitCount);
  /* Decodes into dib, which it allocates; the caller frees it on failure. */
  int (*decode)(const SpiSource* src, SpiDib* dib, SPI_PROGRESS progress, intptr_t lData);
  /* The ICC profile of the pixels decode delivers, from malloc(), or NULL for sRGB;
     returns a result code. NULL in a format whose pixels are always sRGB. */
  int (*profile)(const SpiSource* src, unsigned char** icc, size_t* size);
} SpiFormat;

extern const SpiFormat spi_format;

#ifdef __cplusplus
}
#endif

#endif
