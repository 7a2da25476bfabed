/* SPDX-License-Identifier: MIT */
#include "SpiCommon.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

/* Sources beyond this are refused rather than read into memory. */
#define SPI_MAX_SOURCE ((uint64_t)4 << 30)


/* Both sides are bounded before their product is compared with the pixel limit. */
int spi_size_ok(uint64_t width, uint64_t height) {
  return width > 0 && height > 0 && width <= SPI_MAX_SIDE && height <= SPI_MAX_SIDE &&
         width * height <= SPI_MAX_PIXELS;
}

/* Loops because pread may return less than asked. The result is short only at the end of the file
   or on an error, which callers cannot tell apart. The descriptor's own position does not move. */
static size_t read_at(int fd, uint64_t pos, void* buf, size_t n) {
  size_t got = 0;
  while (got < n) {
    ssize_t r = pread(fd, (char*)buf + got, n - got, (off_t)(pos + got));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += (size_t)r;
  }
  return got;
}

/* On streamed success the descriptor passes to src and stays open; every other path past the open
   closes it at done. */
static int read_file(SpiSource* src, const char* path, intptr_t offset, int stream) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return SPI_BROKEN_DATA;
  struct stat st;
  int rc = SPI_BROKEN_DATA;
  /* An offset equal to the file size is refused too, so at least one byte remains: 1000 bytes with
     offset 128 leave 872. */
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || offset < 0 || offset >= st.st_size) goto done;
  uint64_t size = (uint64_t)st.st_size - (uint64_t)offset;
  if (stream) {
    src->fd = fd;
    src->base = (uint64_t)offset;
    src->size = (size_t)size;
    return SPI_SUCCESS;
  }
  rc = SPI_OUT_OF_MEMORY;
  /* The limit binds only sources held in memory; a streamed one has already returned. */
  if (size > SPI_MAX_SOURCE) goto done;
  unsigned char* data = (unsigned char*)malloc((size_t)size);
  if (!data) goto done;
  size_t got = read_at(fd, (uint64_t)offset, data, (size_t)size);
  if (got == 0) {
    free(data);
    rc = SPI_BROKEN_DATA;
    goto done;
  }
  /* A file that shrank meanwhile is decoded as far as it goes; the decoder judges it. */
  src->data = data;
  src->size = got;
  src->owned = data;
  rc = SPI_SUCCESS;
done:
  close(fd);
  return rc;
}

size_t spi_read_head(intptr_t fd, void* buf, size_t n) { return fd < 0 ? 0 : read_at((int)fd, 0, buf, n); }

/* The fields are reset before anything can fail, so spi_source_close may follow any result. For a
   file len is the offset where the data starts; for memory it is the number of bytes. */
int spi_source_open(SpiSource* src, const char* buf, intptr_t len, unsigned int flag, int stream) {
  memset(src, 0, sizeof *src);
  src->fd = -1;
  if (!buf) return SPI_BROKEN_DATA;
  /* Only the low three bits choose the kind of source, so a flag of 0x100 still means a file. */
  switch (flag & 7) {
    case 0:
      return read_file(src, buf, len, stream);
    case 1:
      if (len <= 0) return SPI_BROKEN_DATA;
      /* The buffer is borrowed: owned stays null, close does not free it, and it must outlive src. */
      src->data = (const unsigned char*)buf;
      src->size = (size_t)len;
      return SPI_SUCCESS;
    default:
      return SPI_NOT_IMPLEMENTED;
  }
}

/* Ends in the state of an empty source, so a second close does nothing. */
void spi_source_close(SpiSource* src) {
  free(src->owned);
  if (src->fd >= 0) close(src->fd);
  memset(src, 0, sizeof *src);
  src->fd = -1;
}

size_t spi_source_read(const SpiSource* src, uint64_t pos, void* buf, size_t n) {
  /* This test keeps the subtraction below from wrapping. With size 100, a read of 20 at 90 is cut
     to 10. */
  if (pos >= src->size) return 0;
  if (n > src->size - pos) n = (size_t)(src->size - pos);
  if (src->data) {
    memcpy(buf, src->data + pos, n);
    return n;
  }
  /* Positions count from the start of the data, so base adds the offset skipped in the file. */
  return read_at(src->fd, src->base + pos, buf, n);
}

void spi_fill_info(struct PictureInfo* info, int width, int height, int bitCount) {
  memset(info, 0, sizeof *info);
  info->width = width;
  info->height = height;
  info->colorDepth = (int16_t)bitCount;
}

int spi_dib_alloc(SpiDib* dib, int width, int height, int bitCount) {
  memset(dib, 0, sizeof *dib);
  /* Refused dimensions are reported as lack of memory too. */
  if (width <= 0 || height <= 0 || !spi_size_ok((uint64_t)width, (uint64_t)height)) return SPI_OUT_OF_MEMORY;
  size_t paletteSize = bitCount == 8 ? 256 * sizeof(RGBQUAD) : 0;
  size_t headerSize = bitCount == 32 ? SPI_ALPHA_HEADER_SIZE : sizeof(BITMAPINFOHEADER);
  /* Rows are rounded up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, which makes 4
     words or 16 bytes. */
  size_t stride = (((size_t)width * (size_t)bitCount + 31) / 32) * 4;
  dib->header = (BITMAPINFOHEADER*)calloc(1, headerSize + paletteSize);
  dib->bits = (unsigned char*)malloc(stride * (size_t)height);
  /* Either allocation may have succeeded alone; spi_dib_free accepts the null one. */
  if (!dib->header || !dib->bits) {
    spi_dib_free(dib);
    return SPI_OUT_OF_MEMORY;
  }
  BITMAPINFOHEADER* h = dib->header;
  h->biSize = (uint32_t)headerSize;
  h->biWidth = width;
  h->biHeight = -height; /* top-down: rows come out of the decoders in that order */
  h->biPlanes = 1;
  h->biBitCount = (uint16_t)bitCount;
  h->biSizeImage = (uint32_t)(stride * (size_t)height);
  h->biClrUsed = bitCount == 8 ? 256 : 0;
  /* The palette lies in the header's own block, so it is never freed separately. */
  if (bitCount == 8) dib->palette = (RGBQUAD*)(h + 1);
  if (bitCount == 32) {
    /* The channel masks that say the fourth byte is alpha (SpiApi.h). */
    static const uint32_t masks[4] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u};
    unsigned char* m = (unsigned char*)h + sizeof(BITMAPINFOHEADER);
    /* Writes each mask lowest byte first whatever the processor's order: 0x00FF0000 becomes 00 00
       FF 00. */
    for (int i = 0; i < 16; ++i) m[i] = (unsigned char)(masks[i / 4] >> (8 * (i % 4)));
    h->biCompression = BI_BITFIELDS;
  }
  dib->width = width;
  dib->height = height;
  dib->stride = stride;
  /* The row padding is never written by the decoders; keep it defined. */
  if (stride != (size_t)width * (size_t)bitCount / 8) {
    /* For 5 pixels of 24 bits, 15 bytes are used and the sixteenth is cleared. */
    size_t used = (size_t)width * (size_t)bitCount / 8;
    for (int y = 0; y < height; ++y) memset(spi_dib_row(dib, y) + used, 0, stride - used);
  }
  return SPI_SUCCESS;
}

/* Needs a picture allocated with 8 bits; for other depths palette is null. */
void spi_dib_grey_palette(SpiDib* dib) {
  for (int i = 0; i < 256; ++i) {
    dib->palette[i].rgbBlue = dib->palette[i].rgbGreen = dib->palette[i].rgbRed = (uint8_t)i;
    dib->palette[i].rgbReserved = 0;
  }
}

void spi_dib_free(SpiDib* dib) {
  free(dib->header);
  free(dib->bits);
  memset(dib, 0, sizeof *dib);
}

void spi_dib_hand_over(SpiDib* dib, HLOCAL* pHBInfo, HLOCAL* pHBm) {
  *pHBInfo = dib->header;
  *pHBm = dib->bits;
  /* The receiver now owns both blocks; with the pointers cleared, a later spi_dib_free releases
     nothing. */
  memset(dib, 0, sizeof *dib);
}

/* Null means either that n was 0 or that memory ran out. The caller frees the copy. */
unsigned char* spi_copy(const void* data, size_t n) {
  unsigned char* copy = n > 0 ? (unsigned char*)malloc(n) : NULL;
  if (copy) memcpy(copy, data, n);
  return copy;
}

/* Gives 1 when the callback answers non-zero; without a callback it is always 0. */
int spi_progress(SPI_PROGRESS callback, int num, int denom, intptr_t lData) {
  return callback && callback(num, denom, lData) != 0;
}
