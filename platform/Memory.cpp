// SPDX-License-Identifier: GPL-3.0-or-later
#include "Memory.h"

#include <malloc.h>

void KeepFreedPictureMemory() {
  // Large blocks come from the heap rather than from mappings of their own (those go
  // back to the system on free), and the heap's top is kept up to 1 GB.
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
}
