/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * A plug-in for the host's tests. It reads a format made for them:
 *   magic (4 bytes, MAGIC below) | int32 width | int32 height   (what GetPictureInfo reports)
 *   | uint32 n | n bytes of BITMAPINFO | uint32 m | m bytes of pixels   (what GetPicture hands over)
 * so a test can make it announce and deliver anything. n == 0 hands over a null block.
 * Variants leave exports out (NO_ISSUPPORTED, NO_INFO, NO_GETPICTURE) or make GetPicture
 * fail (PICTURE_FAILS). GetPluginInfo announces "*.tny;*.tiny", odd patterns and a list
 * that never ends (ODD_PLUGIN_INFO), or is left out (NO_PLUGIN_INFO). After the pixels a
 * file may hold a colour profile, uint32 k | k bytes | uint32 size claimed, which
 * GetPictureColorProfile hands over as a block of k bytes said to hold the size claimed.
 * Every call is appended, with the library's file name, to the
 * file that LUMESA_SPI_TEST_LOG names, so a test sees who was asked what.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "SpiApi.h"

#ifndef MAGIC
#define MAGIC "TINY"
#endif

static void Log(const char* call) {
  const char* logPath = getenv("LUMESA_SPI_TEST_LOG");
  Dl_info self;
  if (!logPath || !dladdr((void*)&Log, &self) || !self.dli_fname) return;
  const char* name = strrchr(self.dli_fname, '/');
  FILE* log = fopen(logPath, "a");
  if (!log) return;
  fprintf(log, "%s %s\n", name ? name + 1 : self.dli_fname, call);
  fclose(log);
}

/* The whole file, or null. */
static unsigned char* ReadAll(const char* path, long* size) {
  FILE* f = fopen(path, "rb");
  if (!f) return NULL;
  unsigned char* data = NULL;
  if (fseek(f, 0, SEEK_END) == 0 && (*size = ftell(f)) >= 12 && fseek(f, 0, SEEK_SET) == 0) {
    data = malloc((size_t)*size);
    if (data && fread(data, 1, (size_t)*size, f) != (size_t)*size) {
      free(data);
      data = NULL;
    }
  }
  fclose(f);
  if (data && memcmp(data, MAGIC, 4) != 0) {
    free(data);
    data = NULL;
  }
  return data;
}

static uint32_t Read32(const unsigned char* p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}

#if !defined(NO_GETPICTURE) && !defined(PICTURE_FAILS)
/* A copy of n bytes of the file at *pos in a new block (null for n == 0). */
static int TakeBlock(const unsigned char* data, long size, long* pos, HLOCAL* block) {
  if (*pos + 4 > size) return 0;
  uint32_t n = Read32(data + *pos);
  *pos += 4;
  if (n > (uint32_t)(size - *pos)) return 0;
  *block = NULL;
  if (n) {
    *block = malloc(n);
    memcpy(*block, data + *pos, n);
  }
  *pos += n;
  return 1;
}
#endif

#ifndef NO_PLUGIN_INFO
SPI_EXPORT int GetPluginInfo(int infono, char* buf, int buflen) {
#ifdef ODD_PLUGIN_INFO
  static const char* const texts[] = {"00IN", "odd announcements",
                                      "*.FAIL;*.fail;;*.bad name;*;*.x);*.ok-2;*.tny", "Odd",
                                      "*.toolongextension123", "Too long"};
  /* Past the table the list goes on for ever. */
  const char* text = infono < 0 ? NULL : infono < 6 ? texts[infono] : infono % 2 ? "Again" : "*.again";
#else
  static const char* const texts[] = {"00IN", "lumesa test plug-in", "*.tny;*.tiny", "Tiny test pictures"};
  const char* text = infono >= 0 && infono < 4 ? texts[infono] : NULL;
#endif
  if (!text || !buf || buflen <= 0) return 0;
  snprintf(buf, (size_t)buflen, "%s", text);
  return (int)strlen(buf);
}
#endif

#ifndef NO_ISSUPPORTED
SPI_EXPORT int IsSupported(const char* filename, intptr_t dw) {
  (void)filename;
  char head[4];
  /* Reads from where the descriptor stands: a shared, already read one fails here. */
  const int ok = read((int)dw, head, 4) == 4 && memcmp(head, MAGIC, 4) == 0;
  Log(ok ? "IsSupported yes" : "IsSupported no");
  return ok;
}
#endif

#ifndef NO_INFO
SPI_EXPORT int GetPictureInfo(const char* buf, intptr_t len, unsigned int flag, struct PictureInfo* lpInfo) {
  Log("GetPictureInfo");
  long size;
  unsigned char* data = len == 0 && flag == 0 ? ReadAll(buf, &size) : NULL;
  if (!data) return SPI_UNKNOWN_FORMAT;
  memset(lpInfo, 0, sizeof *lpInfo);
  lpInfo->width = (int32_t)Read32(data + 4);
  lpInfo->height = (int32_t)Read32(data + 8);
  lpInfo->colorDepth = 24;
  lpInfo->hInfo = strdup("made for tests");
  free(data);
  return SPI_SUCCESS;
}
#endif

#ifndef NO_GETPICTURE
SPI_EXPORT int GetPicture(const char* buf, intptr_t len, unsigned int flag, HLOCAL* pHBInfo, HLOCAL* pHBm,
                          SPI_PROGRESS lpPrgressCallback, intptr_t lData) {
  (void)lpPrgressCallback;
  (void)lData;
  Log("GetPicture");
#ifdef PICTURE_FAILS
  (void)buf, (void)len, (void)flag, (void)pHBInfo, (void)pHBm;
  return SPI_BROKEN_DATA;
#else
  long size, pos = 12;
  unsigned char* data = len == 0 && flag == 0 ? ReadAll(buf, &size) : NULL;
  if (!data) return SPI_UNKNOWN_FORMAT;
  HLOCAL info = NULL, bits = NULL;
  int ok = TakeBlock(data, size, &pos, &info) && TakeBlock(data, size, &pos, &bits);
  free(data);
  if (!ok) {
    free(info);
    return SPI_BROKEN_DATA;
  }
  *pHBInfo = info;
  *pHBm = bits;
  return SPI_SUCCESS;
#endif
}
#endif

#if !defined(NO_GETPICTURE) && !defined(PICTURE_FAILS)
SPI_EXPORT int GetPictureColorProfile(const char* buf, intptr_t len, unsigned int flag, HLOCAL* pHProfile,
                                      intptr_t* pSize) {
  Log("GetPictureColorProfile");
  long size, pos = 12;
  unsigned char* data = len == 0 && flag == 0 ? ReadAll(buf, &size) : NULL;
  if (!data) return SPI_UNKNOWN_FORMAT;
  HLOCAL skipped = NULL, profile = NULL;
  int ok = TakeBlock(data, size, &pos, &skipped);
  free(skipped);
  skipped = NULL;
  ok = ok && TakeBlock(data, size, &pos, &skipped);
  free(skipped);
  if (ok && pos + 4 <= size) {
    if (TakeBlock(data, size, &pos, &profile) && pos + 4 <= size) {
      *pHProfile = profile;
      *pSize = (intptr_t)Read32(data + pos);
    } else {
      free(profile);
    }
  }
  free(data);
  return SPI_SUCCESS;
}
#endif
