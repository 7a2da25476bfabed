// SPDX-License-Identifier: GPL-3.0-or-later
// One shipped decoder plug-in, linked in, driven the way the host drives it: probe an
// open file, ask for the picture's size, decode, convert the bitmap blocks. Beyond not
// crashing, a plug-in must keep its contract: nothing handed over on failure, and on
// success a bitmap the host can read, of the size it announced.
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <QImage>

#include "Dib.h"
#include "FuzzSupport.h"
#include "SpiApi.h"

namespace {
[[noreturn]] void Broken(const char* what) {
  std::fprintf(stderr, "plug-in contract broken: %s\n", what);
  std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = WriteInputFile(data, size, "input");
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) std::abort();
  const int accepted = IsSupported(path.c_str(), fd);
  ::close(fd);
  if (!accepted) return 0;

  PictureInfo info = {};
  if (GetPictureInfo(path.c_str(), 0, 0, &info) != SPI_SUCCESS) return 0;
  std::free(info.hInfo);
  if (!WithinPictureLimits(info.width, info.height)) Broken("GetPictureInfo succeeded with a size out of limits");
  // Pictures up to the limit are legal but take seconds each; their refusal above
  // the limit is what matters, and GetPictureInfo has just checked it.
  if (int64_t(info.width) * info.height > (1LL << 22)) return -1;

  HLOCAL infoBlock = nullptr, bitsBlock = nullptr;
  if (GetPicture(path.c_str(), 0, 0, &infoBlock, &bitsBlock, nullptr, 0) != SPI_SUCCESS) {
    if (infoBlock || bitsBlock) Broken("GetPicture failed but handed over a block");
    return 0;
  }
  if (!infoBlock || !bitsBlock) Broken("GetPicture succeeded without both blocks");
  const QImage image = AdoptDib(static_cast<const uint8_t*>(infoBlock), malloc_usable_size(infoBlock), &bitsBlock,
                                malloc_usable_size(bitsBlock));
  std::free(bitsBlock);
  std::free(infoBlock);
  if (image.isNull()) Broken("GetPicture's bitmap cannot be read");
  if (image.width() != info.width || image.height() != info.height)
    Broken("GetPicture's bitmap is not of the size GetPictureInfo announced");
  TouchPixels(image);

  HLOCAL profile = nullptr;
  intptr_t profileSize = 0;
  if (GetPictureColorProfile(path.c_str(), 0, 0, &profile, &profileSize) == SPI_SUCCESS) {
    if ((profile == nullptr) != (profileSize == 0)) Broken("GetPictureColorProfile's block and size disagree");
    if (profile && static_cast<size_t>(profileSize) > malloc_usable_size(profile))
      Broken("GetPictureColorProfile's size is larger than its block");
    std::free(profile);
  } else if (profile) {
    Broken("GetPictureColorProfile failed but handed over a block");
  }
  return 0;
}
