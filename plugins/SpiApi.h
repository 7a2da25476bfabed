/* SPDX-License-Identifier: MIT */
/* SPDX-FileCopyrightText: 2026 The lumesa developers */
/*
 * SpiApi.h: the decoder plug-in interface of lumesa. Everything a plug-in author
 * needs is in this file; it is plain C (C11 or C++).
 *
 * WHAT A PLUG-IN IS
 *   A shared object (build it with -shared -fPIC) whose file name ends in ".spi", in
 *   any letter case, placed directly in the folder that the "susie" key of the
 *   [config] section of lumesa.ini names. lumesa loads every such plain file of that
 *   folder at start-up, in byte order of the file names, with
 *   dlopen(RTLD_NOW | RTLD_LOCAL), and unloads them when it ends. A plug-in is kept
 *   only when it exports both IsSupported and GetPicture; GetPictureInfo is needed to
 *   decode anything, so export all three. Other exports are ignored. Export them with
 *   C linkage (SPI_EXPORT below does that, and keeps them visible when you build with
 *   -fvisibility=hidden).
 *
 *   Files named .bmp, .jpg, .jpeg, .jpe, .png, .ico, .wmf and .emf are never offered
 *   to a plug-in. For any other file lumesa asks the plug-ins in folder order; the
 *   first whose IsSupported says yes decodes it, and no later one is asked.
 *   All calls come from one thread, one at a time.
 *
 * THE THREE CALLS (and GetPictureColorProfile and GetPluginInfo, optional, below)
 *
 *   int IsSupported(const char* filename, intptr_t dw);
 *       Can this plug-in read the file? filename is the full path; dw is a file
 *       descriptor opened read-only on it for this call alone, positioned at the
 *       start. Read from it (read() or pread()), do not close it: lumesa closes it
 *       when the call returns. Decide from the content. Non-zero means yes.
 *
 *   int GetPictureInfo(const char* buf, intptr_t len, unsigned int flag,
 *                      struct PictureInfo* lpInfo);
 *       lumesa always passes flag 0, which means buf is the NUL-terminated path of
 *       the file and len the offset in it at which the picture starts (always 0).
 *       Fill *lpInfo (lumesa zeroes it before the call) and return SPI_SUCCESS, or
 *       another result code on failure. width and height must be the size of the
 *       picture that GetPicture will deliver. hInfo may stay null; if you set it,
 *       it must be a block from malloc(), which lumesa frees with free().
 *
 *   int GetPicture(const char* buf, intptr_t len, unsigned int flag,
 *                  HLOCAL* pHBInfo, HLOCAL* pHBm,
 *                  SPI_PROGRESS lpPrgressCallback, intptr_t lData);
 *       Decodes the picture; buf, len and flag as for GetPictureInfo. On success
 *       return SPI_SUCCESS after storing two blocks from malloc(), which lumesa
 *       frees with free():
 *         *pHBInfo: a BITMAPINFOHEADER (biSize 40 or more), followed at offset biSize
 *                   by the colour table (RGBQUAD entries) when biBitCount is 1, 4
 *                   or 8: biClrUsed entries, or 1 << biBitCount when biClrUsed is 0.
 *         *pHBm:    the pixel rows. Each row holds biWidth pixels and is padded to a
 *                   multiple of 4 bytes: stride = (biWidth * biBitCount + 31) / 32 * 4.
 *                   The block holds at least stride * |biHeight| bytes. Rows run
 *                   bottom-up when biHeight > 0 and top-down when biHeight < 0.
 *       Pixel formats understood (biCompression must be BI_RGB):
 *          1, 4, 8  palette indices, the leftmost pixel in the highest bits;
 *                   an index beyond the colour table shows black.
 *          16       little-endian 0RRRRRGGGGGBBBBB (5 bits each);
 *          24       bytes B, G, R;
 *          32       bytes B, G, R, unused.
 *       and one more for transparent pictures: 32 bits, bytes B, G, R, alpha (not
 *       premultiplied), marked by biCompression BI_BITFIELDS, biSize 56 or more and
 *       the little-endian masks of a BITMAPV4HEADER at offsets 40, 44, 48, 52: red
 *       0x00FF0000, green 0x0000FF00, blue 0x000000FF, alpha 0xFF000000.
 *       biWidth and |biHeight| must equal the width and height that GetPictureInfo
 *       reported. lumesa refuses, as an unsupported format, any result it cannot read:
 *       other bit counts or compressions, a size of 0, sides over 65535 pixels,
 *       more than 2^28 pixels, blocks too small for what the header claims.
 *       lpPrgressCallback may be null (lumesa passes null): call it only when it is
 *       not. When it returns non-zero, stop and return SPI_ABORTED.
 *       On failure lumesa frees nothing: free whatever you allocated yourself and
 *       leave *pHBInfo and *pHBm alone.
 *
 * THE OPTIONAL CALLS
 *
 *   int GetPictureColorProfile(const char* buf, intptr_t len, unsigned int flag,
 *                              HLOCAL* pHProfile, intptr_t* pSize);
 *       The colour space of the pixels that GetPicture delivers, as an ICC profile.
 *       lumesa asks right after a successful GetPicture, with the same buf, len and
 *       flag (lumesa zeroes *pHProfile and *pSize before the call). Store a block from
 *       malloc() holding the whole profile in *pHProfile, and its size in bytes in
 *       *pSize, and return SPI_SUCCESS; lumesa frees the block with free(). Leave
 *       *pHProfile null and return SPI_SUCCESS when the pixels are sRGB or the file
 *       says nothing of its colours.
 *       Describe what you deliver, not what the file holds: a plug-in that converts
 *       the file's colours itself (CMYK to RGB, say) reports the space it converted
 *       to, or nothing for sRGB. A colour DIB takes an RGB profile, a grey one (8 bits
 *       with a grey colour table) a grey profile. A file that names its colours by
 *       other means (code points, gamma) needs a profile made for them; lcms2 makes one
 *       in a few calls.
 *       Without this export, or when it returns anything but SPI_SUCCESS, the pixels
 *       are taken as sRGB (after a failure lumesa frees nothing). lumesa converts them from the profile for display and for
 *       its scores; a profile it cannot use (damaged, of another kind than the pixels,
 *       larger than 64 MB) is ignored with a note, and the picture shows as sRGB.
 *
 *   int GetPluginInfo(int infono, char* buf, int buflen);
 *       Texts about the plug-in, by number:
 *         0         the interface version, "00IN" for a picture decoder;
 *         1         the plug-in's name, shown to the curious;
 *         2, 4, ... the file-name patterns of one format, separated by ';',
 *                   each "*." and an extension ("*.tif;*.tiff");
 *         3, 5, ... the name of the format whose patterns come just before ("TIFF").
 *       Copy the text into buf, cut to buflen - 1 bytes, end it with a NUL byte and
 *       return the number of bytes copied before the NUL; return 0 when there is no
 *       text of that number (the list ends at the first 0).
 *       lumesa asks for the patterns at 2, 4, ... to list the extensions the plug-in
 *       reads in the open dialog's filter of all pictures; patterns other than "*."
 *       and letters, digits, '_', '-' or '+' are left out. The name of a file still
 *       decides nothing: IsSupported is asked about every file. A plug-in without
 *       this export reads files all the same; they just are not named in the filter.
 */
#ifndef LUMESA_SPIAPI_H
#define LUMESA_SPIAPI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define SPI_EXTERN_C extern "C"
#else
#define SPI_EXTERN_C
#endif
#define SPI_EXPORT SPI_EXTERN_C __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* A memory block from malloc(); freed by whoever receives it, with free(). */
typedef void* HLOCAL;

/* Result codes of GetPictureInfo and GetPicture. Any non-zero result is a failure. */
enum {
  SPI_SUCCESS = 0,
  SPI_NOT_IMPLEMENTED = -1,
  SPI_ABORTED = 1,
  SPI_UNKNOWN_FORMAT = 2,
  SPI_BROKEN_DATA = 3,
  SPI_OUT_OF_MEMORY = 4
};

/* biCompression of plain, uncompressed pixels, and of 32-bit pixels with alpha. */
#define BI_RGB 0u
#define BI_BITFIELDS 3u

/* Progress callback: nNum of nDenom done; non-zero asks the plug-in to stop. */
typedef int (*SPI_PROGRESS)(int nNum, int nDenom, intptr_t lData);

/* Every structure below is byte-packed and little-endian. */
#pragma pack(push, 1)
struct PictureInfo {
  int32_t left, top;     /* where the picture would be placed; 0, 0 */
  int32_t width, height; /* size in pixels */
  uint16_t x_density;    /* pixels per inch, horizontally; 0 if unknown */
  uint16_t y_density;    /* pixels per inch, vertically */
  int16_t colorDepth;    /* bits per pixel of the source */
  uint8_t padding_[2];
  HLOCAL hInfo; /* text about the picture from malloc(), or null */
};
typedef struct PictureInfo PictureInfo;

typedef struct {
  uint32_t biSize;        /* size of this header: 40 (a longer header is skipped over) */
  int32_t biWidth;        /* > 0 */
  int32_t biHeight;       /* > 0 bottom-up rows, < 0 top-down rows */
  uint16_t biPlanes;      /* 1 */
  uint16_t biBitCount;    /* 1, 4, 8, 16, 24 or 32 */
  uint32_t biCompression; /* BI_RGB */
  uint32_t biSizeImage;   /* may be 0 */
  int32_t biXPelsPerMeter;
  int32_t biYPelsPerMeter;
  uint32_t biClrUsed;      /* colour table entries; 0 = 1 << biBitCount up to 8 bits */
  uint32_t biClrImportant; /* ignored */
} BITMAPINFOHEADER;

typedef struct {
  uint8_t rgbBlue, rgbGreen, rgbRed, rgbReserved;
} RGBQUAD;
#pragma pack(pop)

typedef int (*SPI_IsSupported)(const char* filename, intptr_t dw);
typedef int (*SPI_GetPictureInfo)(const char* buf, intptr_t len, unsigned int flag,
                                  struct PictureInfo* lpInfo);
typedef int (*SPI_GetPicture)(const char* buf, intptr_t len, unsigned int flag, HLOCAL* pHBInfo, HLOCAL* pHBm,
                              SPI_PROGRESS lpPrgressCallback, intptr_t lData);
typedef int (*SPI_GetPluginInfo)(int infono, char* buf, int buflen);
typedef int (*SPI_GetPictureColorProfile)(const char* buf, intptr_t len, unsigned int flag, HLOCAL* pHProfile,
                                          intptr_t* pSize);

#ifdef __cplusplus
}
#endif

/* Declarations of the exports, so that a plug-in's definitions are checked. */
SPI_EXPORT int IsSupported(const char* filename, intptr_t dw);
SPI_EXPORT int GetPictureInfo(const char* buf, intptr_t len, unsigned int flag, struct PictureInfo* lpInfo);
SPI_EXPORT int GetPicture(const char* buf, intptr_t len, unsigned int flag, HLOCAL* pHBInfo, HLOCAL* pHBm,
                          SPI_PROGRESS lpPrgressCallback, intptr_t lData);
SPI_EXPORT int GetPluginInfo(int infono, char* buf, int buflen);
SPI_EXPORT int GetPictureColorProfile(const char* buf, intptr_t len, unsigned int flag, HLOCAL* pHProfile,
                                      intptr_t* pSize);

/* The layouts are part of the interface: check them when compiling. */
#ifdef __cplusplus
#define SPI_STATIC_ASSERT(cond, text) static_assert(cond, text)
#else
#define SPI_STATIC_ASSERT(cond, text) _Static_assert(cond, text)
#endif
SPI_STATIC_ASSERT(sizeof(void*) == 8, "the interface is defined for 64-bit processes");
SPI_STATIC_ASSERT(offsetof(struct PictureInfo, width) == 8, "PictureInfo.width at 8");
SPI_STATIC_ASSERT(offsetof(struct PictureInfo, height) == 12, "PictureInfo.height at 12");
SPI_STATIC_ASSERT(offsetof(struct PictureInfo, x_density) == 16, "PictureInfo.x_density at 16");
SPI_STATIC_ASSERT(offsetof(struct PictureInfo, colorDepth) == 20, "PictureInfo.colorDepth at 20");
SPI_STATIC_ASSERT(offsetof(struct PictureInfo, hInfo) == 24, "PictureInfo.hInfo at 24");
SPI_STATIC_ASSERT(sizeof(struct PictureInfo) == 32, "PictureInfo is 32 bytes");
SPI_STATIC_ASSERT(offsetof(BITMAPINFOHEADER, biBitCount) == 14, "biBitCount at 14");
SPI_STATIC_ASSERT(offsetof(BITMAPINFOHEADER, biClrUsed) == 32, "biClrUsed at 32");
SPI_STATIC_ASSERT(sizeof(BITMAPINFOHEADER) == 40, "BITMAPINFOHEADER is 40 bytes");
SPI_STATIC_ASSERT(sizeof(RGBQUAD) == 4, "RGBQUAD is 4 bytes");

#endif /* LUMESA_SPIAPI_H */
