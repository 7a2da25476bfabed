/* SPDX-License-Identifier: MIT */
/* The exported functions of every plug-in, over the format's SpiFormat. */
#include <stdlib.h>
#include <string.h>

#include "SpiCommon.h"

/* Wraps the linked format's callbacks in the calls a host program makes: descriptive texts, a
   content probe, size, pixels and colour profile. The last three follow one path: check the out
   pointers, open the source, run one callback, close the source, then judge the result. Nothing is
   kept between calls, so each one opens and parses the source anew. */
SPI_EXPORT int GetPluginInfo(int infono, char* buf, int buflen) {
  if (infono < 0 || infono >= spi_format.aboutCount || !buf || buflen <= 0) return 0;
  size_t n = strlen(spi_format.about[infono]);
  /* One byte is kept for the terminator: a 4-character text with buflen 4 is cut to 3, and 3 is
     returned. */
  if (n >= (size_t)buflen) n = (size_t)buflen - 1;
  memcpy(buf, spi_format.about[infono], n);
  buf[n] = '\0';
  return (int)n;
}

SPI_EXPORT int IsSupported(const char* filename, intptr_t dw) {
  (void)filename; /* the content decides, not the name */
  unsigned char head[256];
  /* A format may ask for more than the buffer holds, so its probe must go by n. */
  size_t want = spi_format.headSize < sizeof head ? spi_format.headSize : sizeof head;
  size_t n = spi_read_head(dw, head, want);
  return n > 0 && spi_format.probe(head, n);
}

SPI_EXPORT int GetPictureInfo(const char* buf, intptr_t len, unsigned int flag, struct PictureInfo* lpInfo) {
  if (!lpInfo) return SPI_BROKEN_DATA;
  SpiSource src;
  int rc = spi_source_open(&src, buf, len, flag, spi_format.stream);
  if (rc != SPI_SUCCESS) return rc;
  int width = 0, height = 0, bitCount = 24;
  rc = spi_format.measure(&src, &width, &height, &bitCount);
  spi_source_close(&src);
  /* Negative sides become 0 first, since the cast would turn them into huge values. A refused
     picture with two positive sides is too large; otherwise its data is broken. */
  if (rc == SPI_SUCCESS && !spi_size_ok((uint64_t)(width > 0 ? width : 0), (uint64_t)(height > 0 ? height : 0)))
    rc = width > 0 && height > 0 ? SPI_OUT_OF_MEMORY : SPI_BROKEN_DATA;
  if (rc == SPI_SUCCESS) spi_fill_info(lpInfo, width, height, bitCount);
  return rc;
}

SPI_EXPORT int GetPicture(const char* buf, intptr_t len, unsigned int flag, HLOCAL* pHBInfo, HLOCAL* pHBm,
                          SPI_PROGRESS lpPrgressCallback, intptr_t lData) {
  if (!pHBInfo || !pHBm) return SPI_BROKEN_DATA;
  *pHBInfo = NULL;
  *pHBm = NULL;
  if (spi_progress(lpPrgressCallback, 0, 1, lData)) return SPI_ABORTED;
  SpiSource src;
  int rc = spi_source_open(&src, buf, len, flag, spi_format.stream);
  if (rc != SPI_SUCCESS) return rc;
  SpiDib dib;
  /* Decoders can fail before allocating, and the cleanup and header test below need null pointers
     then. */
  memset(&dib, 0, sizeof dib);
  rc = spi_format.decode(&src, &dib, lpPrgressCallback, lData);
  spi_source_close(&src);
  if (rc == SPI_SUCCESS && !dib.header) rc = SPI_BROKEN_DATA;
  /* The host can still cancel here, so the blocks are handed over only afterwards. */
  if (rc == SPI_SUCCESS && spi_progress(lpPrgressCallback, 1, 1, lData)) rc = SPI_ABORTED;
  if (rc != SPI_SUCCESS) {
    spi_dib_free(&dib);
    return rc;
  }
  spi_dib_hand_over(&dib, pHBInfo, pHBm);
  return SPI_SUCCESS;
}

SPI_EXPORT int GetPictureColorProfile(const char* buf, intptr_t len, unsigned int flag, HLOCAL* pHProfile,
                                      intptr_t* pSize) {
  if (!pHProfile || !pSize) return SPI_BROKEN_DATA;
  if (!spi_format.profile) return SPI_SUCCESS; /* sRGB, always */
  SpiSource src;
  int rc = spi_source_open(&src, buf, len, flag, spi_format.stream);
  if (rc != SPI_SUCCESS) return rc;
  unsigned char* icc = NULL;
  size_t size = 0;
  rc = spi_format.profile(&src, &icc, &size);
  spi_source_close(&src);
  /* Success without a profile leaves both outputs untouched. */
  if (rc != SPI_SUCCESS || !icc || size == 0) {
    free(icc);
    return rc;
  }
  *pHProfile = icc;
  *pSize = (intptr_t)size;
  return SPI_SUCCESS;
}
