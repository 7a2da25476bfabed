/* SPDX-License-Identifier: MIT */
/*
 * TIFF through libtiff: the first image of the file. Grey, RGB and CMYK with 8, 16 or
 * 32-bit float samples are converted here, extra samples (alpha) dropped with the colour
 * kept; everything else (palette, bilevel, 4-bit, old JPEG, planes apart...) goes
 * through libtiff's RGBA reader. Rows are taken in stored order: orientation ignored.
 */
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

#include <tiffio.h>

#include "SpiCommon.h"

static const char* const about[] = {"00IN", "lumesa TIFF reader (libtiff)", "*.tif;*.tiff", "TIFF"};

static int probe(const unsigned char* head, size_t n) {
  if (n < 4) return 0;
  return memcmp(head, "II*\0", 4) == 0 || memcmp(head, "MM\0*", 4) == 0 || /* classic */
         memcmp(head, "II+\0", 4) == 0 || memcmp(head, "MM\0+", 4) == 0;    /* BigTIFF */
}

/* libtiff reads the source through these; a file is read as needed, not mapped. */
typedef struct {
  const SpiSource* src;
  toff_t pos;
} Stream;

static tmsize_t stream_read(thandle_t h, void* buf, tmsize_t size) {
  Stream* s = (Stream*)h;
  if (size <= 0) return 0;
  size_t n = spi_source_read(s->src, s->pos, buf, (size_t)size);
  s->pos += n;
  return (tmsize_t)n;
}
static tmsize_t stream_write(thandle_t h, void* buf, tmsize_t size) {
  (void)h, (void)buf, (void)size;
  return -1;
}
static toff_t stream_seek(thandle_t h, toff_t off, int whence) {
  Stream* s = (Stream*)h;
  toff_t base = whence == SEEK_CUR ? s->pos : whence == SEEK_END ? s->src->size : 0;
  s->pos = base + off;
  return s->pos;
}
static int stream_close(thandle_t h) {
  (void)h;
  return 0;
}
static toff_t stream_size(thandle_t h) { return ((Stream*)h)->src->size; }
static int stream_map(thandle_t h, void** base, toff_t* size) {
  Stream* s = (Stream*)h;
  if (!s->src->data) return 0;
  *base = (void*)s->src->data;
  *size = s->src->size;
  return 1;
}
static void stream_unmap(thandle_t h, void* base, toff_t size) { (void)h, (void)base, (void)size; }

/* Damaged files are reported through the result code; nothing goes to stderr. */
static int quiet(TIFF* tif, void* user, const char* module, const char* fmt, va_list ap) {
  (void)tif, (void)user, (void)module, (void)fmt, (void)ap;
  return 1;
}

static TIFF* open_tiff(Stream* stream, const SpiSource* src) {
  stream->src = src;
  stream->pos = 0;
  TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
  if (!opts) return NULL;
  TIFFOpenOptionsSetErrorHandlerExtR(opts, quiet, NULL);
  TIFFOpenOptionsSetWarningHandlerExtR(opts, quiet, NULL);
  TIFF* tif = TIFFClientOpenExt("tiff", "rm", (thandle_t)stream, stream_read, stream_write, stream_seek,
                                stream_close, stream_size, stream_map, stream_unmap, opts);
  TIFFOpenOptionsFree(opts);
  return tif;
}

/* The largest strip or tile: the largest picture as one strip of 16-bit RGBA. Thousands
   of extra samples a pixel can make one far larger from a tiny file. */
#define MAX_BUFFER ((uint64_t)SPI_MAX_PIXELS * 8)

/* libtiff holds a whole strip or tile at a time, on every path that converts it. */
static int chunk_ok(TIFF* tif) {
  uint64_t chunk = TIFFIsTiled(tif) ? TIFFTileSize64(tif) : TIFFStripSize64(tif);
  return chunk <= MAX_BUFFER;
}

/* How the samples of an image that this file converts itself look. */
typedef struct {
  uint32_t width, height;
  uint16_t photometric, spp, bits, format;
  int colours;   /* 1 grey, 3 RGB, 4 CMYK */
  int own;       /* converted here rather than through the RGBA reader */
} Layout;

static void read_layout(TIFF* tif, Layout* l) {
  uint16_t planar = PLANARCONFIG_CONTIG, compression = COMPRESSION_NONE, inkset = INKSET_CMYK;
  memset(l, 0, sizeof *l);
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &l->width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &l->height);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &l->spp);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &l->bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &l->format);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &l->photometric)) l->photometric = 0xffff;
  TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &inkset);
  /* JPEG-compressed YCbCr comes out of the codec as RGB once asked to. */
  if (l->photometric == PHOTOMETRIC_YCBCR && compression == COMPRESSION_JPEG &&
      TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB))
    l->photometric = PHOTOMETRIC_RGB;
  switch (l->photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE: l->colours = 1; break;
    case PHOTOMETRIC_RGB: l->colours = 3; break;
    case PHOTOMETRIC_SEPARATED: l->colours = inkset == INKSET_CMYK ? 4 : 0; break;
    default: l->colours = 0;
  }
  int sampleOk = ((l->bits == 8 || l->bits == 16) && l->format == SAMPLEFORMAT_UINT) ||
                 (l->bits == 32 && l->format == SAMPLEFORMAT_IEEEFP);
  l->own = l->colours > 0 && l->spp >= l->colours && sampleOk &&
           (planar == PLANARCONFIG_CONTIG || l->spp == 1) && compression != COMPRESSION_OJPEG;
}

static int measure(const SpiSource* src, int* width, int* height, int* bitCount) {
  Stream stream;
  TIFF* tif = open_tiff(&stream, src);
  if (!tif) return SPI_BROKEN_DATA;
  Layout l;
  read_layout(tif, &l);
  TIFFClose(tif);
  *width = (int)(l.width > SPI_MAX_SIDE ? SPI_MAX_SIDE + 1 : l.width);
  *height = (int)(l.height > SPI_MAX_SIDE ? SPI_MAX_SIDE + 1 : l.height);
  *bitCount = l.own && l.colours == 1 ? 8 : 24;
  return SPI_SUCCESS;
}

/* One sample reduced to 8 bits. */
static inline unsigned sample8(const unsigned char* p, const Layout* l) {
  if (l->bits == 8) return *p;
  if (l->bits == 16) return *(const uint16_t*)p >> 8; /* libtiff hands samples over in host order */
  float v = *(const float*)p;
  return v >= 1.0f ? 255u : v > 0.0f ? (unsigned)(v * 255.0f + 0.5f) : 0u;
}

/* n pixels of packed samples into DIB pixels (grey: 1 byte, else B, G, R). */
static void convert(const unsigned char* in, unsigned char* out, uint32_t n, const Layout* l) {
  size_t bytes = l->bits / 8, step = bytes * l->spp;
  if (l->colours == 1) {
    unsigned flip = l->photometric == PHOTOMETRIC_MINISWHITE ? 255u : 0u;
    for (uint32_t i = 0; i < n; ++i, in += step) *out++ = (unsigned char)(sample8(in, l) ^ flip);
  } else if (l->colours == 3 && l->bits == 8) {
    for (uint32_t i = 0; i < n; ++i, in += step, out += 3) {
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
    }
  } else if (l->colours == 3) {
    for (uint32_t i = 0; i < n; ++i, in += step, out += 3) {
      out[0] = (unsigned char)sample8(in + 2 * bytes, l);
      out[1] = (unsigned char)sample8(in + bytes, l);
      out[2] = (unsigned char)sample8(in, l);
    }
  } else { /* CMYK, the way libtiff's own reader turns it into RGB */
    for (uint32_t i = 0; i < n; ++i, in += step, out += 3) {
      unsigned k = 255 - sample8(in + 3 * bytes, l);
      out[0] = (unsigned char)((255 - sample8(in + 2 * bytes, l)) * k / 255);
      out[1] = (unsigned char)((255 - sample8(in + bytes, l)) * k / 255);
      out[2] = (unsigned char)((255 - sample8(in, l)) * k / 255);
    }
  }
}

/* Rows of 8-bit RGB or grey whose length is already the DIB's: decoded straight into
   the DIB, red and blue swapped in place while the strip is still in the cache. */
static int direct_rows(const Layout* l, tmsize_t line, const SpiDib* dib) {
  int rgb = l->colours == 3 && l->spp == 3, grey = l->photometric == PHOTOMETRIC_MINISBLACK && l->spp == 1;
  return l->bits == 8 && (rgb || grey) && (size_t)line == dib->stride;
}

static void swap_red_blue(unsigned char* p, size_t pixels) {
  for (size_t i = 0; i < pixels; ++i, p += 3) {
    unsigned char red = p[0];
    p[0] = p[2];
    p[2] = red;
  }
}

static int decode_strips(TIFF* tif, const Layout* l, SpiDib* dib, SPI_PROGRESS progress, intptr_t lData) {
  uint32_t rowsPerStrip = l->height;
  TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
  if (rowsPerStrip == 0 || rowsPerStrip > l->height) rowsPerStrip = l->height;
  tmsize_t line = TIFFScanlineSize(tif), stripSize = TIFFStripSize(tif);
  if (line <= 0 || stripSize <= 0 || (uint64_t)line * rowsPerStrip > (uint64_t)stripSize) return SPI_BROKEN_DATA;
  int direct = direct_rows(l, line, dib);
  unsigned char* buf = direct ? NULL : (unsigned char*)malloc((size_t)line * rowsPerStrip);
  if (!direct && !buf) return SPI_OUT_OF_MEMORY;
  int rc = SPI_SUCCESS;
  for (uint32_t y = 0; y < l->height && rc == SPI_SUCCESS; y += rowsPerStrip) {
    uint32_t rows = l->height - y < rowsPerStrip ? l->height - y : rowsPerStrip;
    tmsize_t want = line * (tmsize_t)rows;
    unsigned char* target = direct ? spi_dib_row(dib, (int)y) : buf;
    if (TIFFReadEncodedStrip(tif, TIFFComputeStrip(tif, y, 0), target, want) < want) {
      rc = SPI_BROKEN_DATA;
      break;
    }
    if (direct && l->colours == 3)
      swap_red_blue(target, (size_t)l->width * rows);
    else if (!direct)
      for (uint32_t r = 0; r < rows; ++r) convert(buf + (size_t)line * r, spi_dib_row(dib, (int)(y + r)), l->width, l);
    if (spi_progress(progress, (int)(y + rows), (int)l->height, lData)) rc = SPI_ABORTED;
  }
  free(buf);
  return rc;
}

static int decode_tiles(TIFF* tif, const Layout* l, SpiDib* dib, SPI_PROGRESS progress, intptr_t lData) {
  uint32_t tw = 0, th = 0;
  TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw);
  TIFFGetField(tif, TIFFTAG_TILELENGTH, &th);
  tmsize_t line = TIFFTileRowSize(tif), tileSize = TIFFTileSize(tif);
  if (tw == 0 || th == 0 || line <= 0 || tileSize <= 0 || (uint64_t)line * th > (uint64_t)tileSize)
    return SPI_BROKEN_DATA;
  unsigned char* buf = (unsigned char*)malloc((size_t)tileSize);
  if (!buf) return SPI_OUT_OF_MEMORY;
  size_t pixel = dib->header->biBitCount / 8;
  int rc = SPI_SUCCESS;
  for (uint32_t y = 0; y < l->height && rc == SPI_SUCCESS; y += th) {
    uint32_t rows = l->height - y < th ? l->height - y : th;
    for (uint32_t x = 0; x < l->width && rc == SPI_SUCCESS; x += tw) {
      uint32_t cols = l->width - x < tw ? l->width - x : tw;
      if (TIFFReadEncodedTile(tif, TIFFComputeTile(tif, x, y, 0, 0), buf, tileSize) < line * (tmsize_t)rows) {
        rc = SPI_BROKEN_DATA;
        break;
      }
      for (uint32_t r = 0; r < rows; ++r)
        convert(buf + (size_t)line * r, spi_dib_row(dib, (int)(y + r)) + x * pixel, cols, l);
    }
    if (rc == SPI_SUCCESS && spi_progress(progress, (int)(y + rows), (int)l->height, lData)) rc = SPI_ABORTED;
  }
  free(buf);
  return rc;
}

/* The general route: libtiff's RGBA reader, in stored row order. */
static int decode_rgba(TIFF* tif, const Layout* l, SpiDib* dib) {
  char message[1024];
  if (!TIFFRGBAImageOK(tif, message)) return SPI_UNKNOWN_FORMAT;
  uint16_t orientation = ORIENTATION_TOPLEFT;
  TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
  uint32_t* raster = (uint32_t*)malloc((size_t)l->width * l->height * sizeof(uint32_t));
  if (!raster) return SPI_OUT_OF_MEMORY;
  int rc = SPI_BROKEN_DATA;
  if (TIFFReadRGBAImageOriented(tif, l->width, l->height, raster, orientation, 0)) {
    for (uint32_t y = 0; y < l->height; ++y) {
      const uint32_t* in = raster + (size_t)y * l->width;
      unsigned char* out = spi_dib_row(dib, (int)y);
      for (uint32_t x = 0; x < l->width; ++x, out += 3) {
        out[0] = (unsigned char)TIFFGetB(in[x]);
        out[1] = (unsigned char)TIFFGetG(in[x]);
        out[2] = (unsigned char)TIFFGetR(in[x]);
      }
    }
    rc = SPI_SUCCESS;
  }
  free(raster);
  return rc;
}

static int decode(const SpiSource* src, SpiDib* dib, SPI_PROGRESS progress, intptr_t lData) {
  Stream stream;
  TIFF* tif = open_tiff(&stream, src);
  if (!tif) return SPI_BROKEN_DATA;
  Layout l;
  read_layout(tif, &l);
  int rc = spi_size_ok(l.width, l.height) ? SPI_SUCCESS : l.width && l.height ? SPI_OUT_OF_MEMORY : SPI_BROKEN_DATA;
  if (rc == SPI_SUCCESS && !chunk_ok(tif)) rc = SPI_OUT_OF_MEMORY;
  if (rc == SPI_SUCCESS) rc = spi_dib_alloc(dib, (int)l.width, (int)l.height, l.own && l.colours == 1 ? 8 : 24);
  if (rc == SPI_SUCCESS) {
    if (l.own && l.colours == 1) spi_dib_grey_palette(dib);
    if (!l.own)
      rc = decode_rgba(tif, &l, dib);
    else if (TIFFIsTiled(tif))
      rc = decode_tiles(tif, &l, dib, progress, lData);
    else
      rc = decode_strips(tif, &l, dib, progress, lData);
  }
  TIFFClose(tif);
  return rc;
}

/* The file's profile, unless the pixels are CMYK: both routes turn those into plain
   RGB here, and a profile of inks describes nothing that is delivered. */
static int profile(const SpiSource* src, unsigned char** icc, size_t* size) {
  Stream stream;
  TIFF* tif = open_tiff(&stream, src);
  if (!tif) return SPI_BROKEN_DATA;
  Layout l;
  read_layout(tif, &l);
  uint32_t n = 0;
  void* data = NULL;
  int rc = SPI_SUCCESS;
  if (l.photometric != PHOTOMETRIC_SEPARATED && TIFFGetField(tif, TIFFTAG_ICCPROFILE, &n, &data) && data && n > 0) {
    *icc = spi_copy(data, n);
    *size = n;
    if (!*icc) rc = SPI_OUT_OF_MEMORY;
  }
  TIFFClose(tif);
  return rc;
}

const SpiFormat spi_format = {about, 4, 4, 1, probe, measure, decode, profile};
