// The bitmap file reader (TBitmap::LoadFromFile), on a file holding the input.
#include <cstddef>
#include <cstdint>

#include "Bitmap.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = WriteInputFile(data, size, "input.bmp");
  Refusable([&] {
    TBitmap bitmap;
    bitmap.LoadFromFile(path);
    TouchPixels(bitmap.Image());
  });
  return 0;
}
