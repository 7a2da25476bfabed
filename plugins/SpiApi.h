/*
 * The decoder plug-in interface of lumesa.
 *
 * A plug-in is a shared object whose file name ends in ".spi" (any letter case),
 * placed in the folder that the "susie" key of lumesa.ini names. It exports these
 * functions with C linkage:
 *
 *   int IsSupported(const char* filename, intptr_t dw);
 *       May this plug-in read the file? dw is a file descriptor open read-only on
 *       it, positioned at the start; read from it, do not close it. filename is the
 *       full path (decide from the content where you can). Non-zero = yes.
 *
 *   int GetPictureInfo(const char* buf, intptr_t len, unsigned int flag,
 *                      struct PictureInfo* lpInfo);
 *       With flag & 7 == 0, buf is a NUL-terminated path and len is the offset in
 *       the file at which the picture starts (0). Fills lpInfo. Returns a result code.
 *
 *   int GetPicture(const char* buf, intptr_t len, unsigned int flag,
 *                  HLOCAL* pHBInfo, HLOCAL* pHBm,
 *                  SPI_PROGRESS lpPrgressCallback, intptr_t lData);
 *       Decodes the picture (buf, len and flag as above). On success stores in
 *       *pHBInfo a block holding a BITMAPINFOHEADER followed by the palette
 *       (for 1, 4 and 8 bits per pixel) and in *pHBm a block holding the pixel rows,
 *       each padded to a multiple of 4 bytes, bottom-up when biHeight > 0 and
 *       top-down when biHeight < 0. Both blocks come from malloc(); lumesa frees
 *       them with free(). Bit counts 1, 4, 8, 16 (5-5-5), 24 (B, G, R) and 32 (B, G,
 *       R, unused) are understood, with BI_RGB compression. The progress callback
 *       may be null; when it returns non-zero the plug-in should stop and return 1.
 *
 * A plug-in should also export GetPluginInfo as the original interface does; lumesa
 * does not require it.
 */
#ifndef LUMESA_SPIAPI_H
#define LUMESA_SPIAPI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void* HLOCAL;

/* Result codes of GetPictureInfo and GetPicture. */
enum {
  SPI_SUCCESS = 0,
  SPI_NOT_IMPLEMENTED = -1,
  SPI_ABORTED = 1,
  SPI_UNKNOWN_FORMAT = 2,
  SPI_BROKEN_DATA = 3,
  SPI_OUT_OF_MEMORY = 4
};

/* Progress callback: nNum of nDenom done; non-zero asks the plug-in to stop. */
typedef int (*SPI_PROGRESS)(int nNum, int nDenom, intptr_t lData);

#pragma pack(push, 1)
struct PictureInfo {
  int32_t left, top;     /* where the picture would be placed */
  int32_t width, height; /* size in pixels */
  uint16_t x_density;    /* pixels per inch, horizontally */
  uint16_t y_density;
  int16_t colorDepth;    /* bits per pixel */
  uint8_t padding_[2];
  HLOCAL hInfo;          /* text information, malloc'ed, may be null */
};

typedef struct {
  uint32_t biSize; /* 40 */
  int32_t biWidth;
  int32_t biHeight; /* > 0 bottom-up, < 0 top-down */
  uint16_t biPlanes; /* 1 */
  uint16_t biBitCount;
  uint32_t biCompression; /* 0: BI_RGB */
  uint32_t biSizeImage;
  int32_t biXPelsPerMeter;
  int32_t biYPelsPerMeter;
  uint32_t biClrUsed; /* palette entries; 0 = 1 << biBitCount for <= 8 bits */
  uint32_t biClrImportant;
} BITMAPINFOHEADER;

typedef struct {
  uint8_t rgbBlue, rgbGreen, rgbRed, rgbReserved;
} RGBQUAD;
#pragma pack(pop)

typedef int (*SPI_IsSupported)(const char* filename, intptr_t dw);
typedef int (*SPI_GetPictureInfo)(const char* buf, intptr_t len, unsigned int flag, struct PictureInfo* lpInfo);
typedef int (*SPI_GetPicture)(const char* buf, intptr_t len, unsigned int flag, HLOCAL* pHBInfo, HLOCAL* pHBm,
                              SPI_PROGRESS lpPrgressCallback, intptr_t lData);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
static_assert(sizeof(struct PictureInfo) == 32, "PictureInfo is 32 bytes");
static_assert(offsetof(struct PictureInfo, colorDepth) == 20, "colorDepth at 20");
static_assert(offsetof(struct PictureInfo, hInfo) == 24, "hInfo at 24");
static_assert(sizeof(BITMAPINFOHEADER) == 40, "BITMAPINFOHEADER is 40 bytes");
#else
_Static_assert(sizeof(struct PictureInfo) == 32, "PictureInfo is 32 bytes");
_Static_assert(sizeof(BITMAPINFOHEADER) == 40, "BITMAPINFOHEADER is 40 bytes");
#endif

#endif /* LUMESA_SPIAPI_H */
