/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * Linked into every program of the sanitized build (scripts/lib.sh). dlclose still
 * unloads the library it is given (the plug-in host's tests check that), but first pins
 * the libraries that one needs (libheif, libde265, libnetpbm...) for the rest of the
 * process. LeakSanitizer looks for leaks at exit: a codec library unloaded with its
 * plug-in would be unmapped by then, and what its globals still held reported as leaked
 * from frames that can no longer be named or suppressed.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <link.h>
#include <stddef.h>
#include <stdlib.h>

/* Set once the exit handlers run: the libraries' finalizers then call dlclose too, and
   a dlopen of a finalized library would run its initializers again. */
static int exiting = 0;
static void OnExit(void) { exiting = 1; }
/* Registered first thing, so it runs after the static destructors, before finalizers. */
__attribute__((constructor)) static void WatchExit(void) { atexit(OnExit); }

static void PinDependencies(void* handle) {
  struct link_map* map = NULL;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_ld) return;
  const char* strings = NULL;
  for (const ElfW(Dyn)* d = map->l_ld; d->d_tag != DT_NULL; ++d)
    if (d->d_tag == DT_STRTAB) strings = (const char*)d->d_un.d_ptr;
  if (!strings) return;
  for (const ElfW(Dyn)* d = map->l_ld; d->d_tag != DT_NULL; ++d)
    if (d->d_tag == DT_NEEDED) dlopen(strings + d->d_un.d_val, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

int dlclose(void* handle) {
  static int (*next)(void*) = NULL;
  if (!next) next = (int (*)(void*))dlsym(RTLD_NEXT, "dlclose");
  if (handle && !exiting) PinDependencies(handle);
  return next(handle);
}
