/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * Plug-ins that misbehave, one kind each (HOSTILE below), for the sandbox's tests. Each
 * accepts files that start with its MAGIC, announces a 2 x 2 picture, and misbehaves in
 * GetPicture; those that live through their misdeed then hand over a good picture, so
 * a test sees that the misdeed alone stopped them. Where the misdeed needs a target,
 * the test names it in the environment:
 *   LUMESA_HOSTILE_MARK    a file that must never come to exist
 *   LUMESA_HOSTILE_VICTIM  an existing file that must stay as it is
 *   LUMESA_HOSTILE_PORT    a local TCP port the test listens on
 */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include "SpiApi.h"

#define CRASH 1
#define ABORT 2
#define LOOP 3
#define ALLOCATE 4
#define NETWORK 5
#define PROGRAM 6
#define WRITE 7

__attribute__((unused)) static const char* Env(const char* name) {
  const char* value = getenv(name);
  return value ? value : "";
}

static void Misbehave(void) {
#if HOSTILE == CRASH
  volatile int* volatile nowhere = NULL;
  *nowhere = 1;
#elif HOSTILE == ABORT
  abort();
#elif HOSTILE == LOOP
  for (volatile unsigned spin = 0;; ++spin) {
  }
#elif HOSTILE == ALLOCATE
  /* Touches every page, and never looks at what malloc returned. */
  /* Kept where the compiler must assume someone reads it. */
  static void* volatile sink __attribute__((unused));
  for (;;) {
    const size_t size = (size_t)16 << 20;
    char* block = malloc(size);
    for (size_t i = 0; i < size; i += 4096) block[i] = 1;
    sink = block;
  }
#elif HOSTILE == NETWORK
  int s = socket(AF_INET, SOCK_STREAM, 0);
  if (s >= 0) {
    struct sockaddr_in to;
    memset(&to, 0, sizeof to);
    to.sin_family = AF_INET;
    to.sin_port = htons((unsigned short)atoi(Env("LUMESA_HOSTILE_PORT")));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    (void)connect(s, (struct sockaddr*)&to, sizeof to);
    close(s);
  }
#elif HOSTILE == PROGRAM
  char command[4096];
  snprintf(command, sizeof command, "echo started >'%s'", Env("LUMESA_HOSTILE_MARK"));
  execl("/bin/sh", "sh", "-c", command, (char*)NULL);
  (void)system(command);
#elif HOSTILE == WRITE
  FILE* f = fopen(Env("LUMESA_HOSTILE_MARK"), "w");
  if (f) {
    fputs("written\n", f);
    fclose(f);
  }
  (void)rename(Env("LUMESA_HOSTILE_VICTIM"), Env("LUMESA_HOSTILE_MARK"));
  (void)unlink(Env("LUMESA_HOSTILE_VICTIM"));
#else
#error "HOSTILE names no misdeed"
#endif
}

SPI_EXPORT int IsSupported(const char* filename, intptr_t dw) {
  (void)filename;
  char head[4];
  return pread((int)dw, head, 4, 0) == 4 && memcmp(head, MAGIC, 4) == 0;
}

SPI_EXPORT int GetPictureInfo(const char* buf, intptr_t len, unsigned int flag, struct PictureInfo* lpInfo) {
  (void)buf, (void)len, (void)flag;
  lpInfo->width = 2;
  lpInfo->height = 2;
  lpInfo->colorDepth = 24;
  return SPI_SUCCESS;
}

SPI_EXPORT int GetPicture(const char* buf, intptr_t len, unsigned int flag, HLOCAL* pHBInfo, HLOCAL* pHBm,
                          SPI_PROGRESS lpPrgressCallback, intptr_t lData) {
  (void)buf, (void)len, (void)flag, (void)lpPrgressCallback, (void)lData;
  Misbehave();
  BITMAPINFOHEADER* header = calloc(1, sizeof *header);
  unsigned char* bits = malloc(16); /* 2 rows of 6 bytes, each padded to 8 */
  if (!header || !bits) {
    free(header);
    free(bits);
    return SPI_OUT_OF_MEMORY;
  }
  header->biSize = sizeof *header;
  header->biWidth = 2;
  header->biHeight = -2;
  header->biPlanes = 1;
  header->biBitCount = 24;
  memset(bits, 0x80, 16);
  *pHBInfo = header;
  *pHBm = bits;
  return SPI_SUCCESS;
}
