// SPDX-License-Identifier: GPL-3.0-or-later
// The bitmap file reader (TBitmap::LoadFromFile), on a file holding the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Bitmap.h"
#include "FuzzSupport.h"

namespace {
// Width × height as the header states them (either header kind), 0 when too short.
long long DeclaredPixels(const uint8_t* data, size_t size) {
  auto get = [&](size_t at, int bytes) -> long long {
    long long v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | data[at + i];
    return bytes == 4 ? static_cast<int32_t>(v) : v;
  };
  if (size < 26) return 0;
  if (get(14, 4) == 12) return get(18, 2) * get(20, 2);
  if (size < 26 + 4) return 0;
  return std::llabs(get(18, 4)) * std::llabs(get(22, 4));
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A few bytes of run-length data can declare a picture of the program's full limit
  // (2^28 pixels), which takes seconds to fill; the limit itself has its unit tests, so
  // the fuzzer spends its time on pictures of up to 4 megapixels.
  if (DeclaredPixels(data, size) > (1LL << 22)) return -1;
  const std::string& path = WriteInputFile(data, size, "input.bmp");
  Refusable([&] {
    TBitmap bitmap;
    bitmap.LoadFromFile(path);
    TouchPixels(bitmap.Image());
  });
  return 0;
}
