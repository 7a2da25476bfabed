// SPDX-License-Identifier: GPL-3.0-or-later
#include "Lanes.h"

#include <atomic>

namespace lanes {

namespace {

bool ProcessorIsWide() {
#if defined(LUMESA_HAVE_WIDE)
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

std::atomic<bool> plainOnly{false};

}  // namespace

bool Wide() {
  // The processor is asked once, on the first call; plainOnly is read on every call, so a test can
  // switch versions after that answer is kept.
  static const bool wide = ProcessorIsWide();
  return wide && !plainOnly.load(std::memory_order_relaxed);
}

namespace testing {
void ForcePlain(bool plain) { plainOnly = plain; }
}  // namespace testing

}  // namespace lanes
