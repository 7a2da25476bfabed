// SPDX-License-Identifier: GPL-3.0-or-later
#include "SpiPlugin.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

// Loads one plug-in and calls its three exports through pointers that the constructor looks up
// once. A file is passed as its path with length 0 and flag 0, a picture in memory as its address
// with its size and flag 1. After a successful decode TakeDib copies the pixels and frees the two
// blocks, so they must not be touched afterwards. The plug-in's result code goes back to the
// caller unchanged.
std::string SpiPlugin::Folder() { return LUMESA_SPI_DIR; }

SpiPlugin::SpiPlugin(const std::string& name) {
  std::string path = Folder() + "/" + name + ".spi";
  // RTLD_NOW makes an unresolved symbol fail here instead of at the first call; RTLD_LOCAL keeps
  // the export names, which are the same in every plug-in, from being used to resolve libraries
  // loaded later.
  module_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module_) throw std::runtime_error("cannot load " + path + ": " + dlerror());
  isSupported_ = reinterpret_cast<SPI_IsSupported>(dlsym(module_, "IsSupported"));
  getPictureInfo_ = reinterpret_cast<SPI_GetPictureInfo>(dlsym(module_, "GetPictureInfo"));
  getPicture_ = reinterpret_cast<SPI_GetPicture>(dlsym(module_, "GetPicture"));
  if (!isSupported_ || !getPictureInfo_ || !getPicture_) throw std::runtime_error(path + " lacks an export");
}

SpiPlugin::~SpiPlugin() { dlclose(module_); }

bool SpiPlugin::Accepts(const std::string& path) const {
  int fd = open(path.c_str(), O_RDONLY);
  // An unreadable file throws, so that it cannot pass for a plug-in's refusal.
  if (fd < 0) throw std::runtime_error("cannot open " + path);
  bool yes = isSupported_(path.c_str(), fd) != 0;
  close(fd);
  return yes;
}

int SpiPlugin::Info(const std::string& path, PictureInfo& info) const {
  // Fields the plug-in leaves alone then read as zero, and the free below gets a null pointer,
  // which it ignores.
  std::memset(&info, 0, sizeof info);
  int rc = getPictureInfo_(path.c_str(), 0, 0, &info);
  std::free(info.hInfo);
  info.hInfo = nullptr;
  return rc;
}

int SpiPlugin::Decode(const std::string& path, QImage& picture, int* bitCount) const {
  HLOCAL info = nullptr, bits = nullptr;
  int rc = getPicture_(path.c_str(), 0, 0, &info, &bits, nullptr, 0);
  // On any other code `picture` and `bitCount` keep the values the caller gave them.
  if (rc == SPI_SUCCESS) picture = TakeDib(info, bits, bitCount);
  return rc;
}

int SpiPlugin::DecodeMemory(const std::vector<uint8_t>& bytes, QImage& picture) const {
  HLOCAL info = nullptr, bits = nullptr;
  int rc = getPicture_(reinterpret_cast<const char*>(bytes.data()), static_cast<intptr_t>(bytes.size()), 1, &info,
                       &bits, nullptr, 0);
  if (rc == SPI_SUCCESS) picture = TakeDib(info, bits, nullptr);
  return rc;
}

int SpiPlugin::DecodeAborted(const std::string& path) const {
  HLOCAL info = nullptr, bits = nullptr;
  // The lambda captures nothing, so it converts to the plain function pointer that the export
  // takes.
  auto stop = [](int, int, intptr_t) { return 1; };
  int rc = getPicture_(path.c_str(), 0, 0, &info, &bits, stop, 0);
  // Reached only when the plug-in finished in spite of the callback; the success code is still
  // returned, so the caller sees that the stop was ignored.
  if (rc == SPI_SUCCESS) {
    std::free(info);
    std::free(bits);
  }
  return rc;
}

QImage TakeDib(HLOCAL infoBlock, HLOCAL bitsBlock, int* bitCount) {
  const auto* header = static_cast<const BITMAPINFOHEADER*>(infoBlock);
  const auto* palette = reinterpret_cast<const RGBQUAD*>(header + 1);
  const auto* bits = static_cast<const uint8_t*>(bitsBlock);
  const int width = header->biWidth, height = std::abs(header->biHeight), count = header->biBitCount;
  // Rows are padded to a multiple of 4 bytes: 101 pixels at 24 bits need 303 bytes, and (2424 +
  // 31) / 32 * 4 gives 304.
  const size_t stride = ((static_cast<size_t>(width) * count + 31) / 32) * 4;
  QImage picture(width, height, QImage::Format_BGR888);
  for (int y = 0; y < height; ++y) {
    // A positive height means that the bottom row is stored first: with 57 rows, y = 0 reads
    // stored row 56. A negative height is read from the top down.
    const uint8_t* in = bits + stride * static_cast<size_t>(header->biHeight < 0 ? y : height - 1 - y);
    uchar* out = picture.scanLine(y);
    for (int x = 0; x < width; ++x, out += 3) {
      // An 8-bit sample is an index into the palette behind the header; deeper pixels already
      // start with blue, green and red, the byte order of Format_BGR888.
      if (count == 8) {
        const RGBQUAD& c = palette[in[x]];
        out[0] = c.rgbBlue, out[1] = c.rgbGreen, out[2] = c.rgbRed;
      } else {
        std::memcpy(out, in + count / 8 * x, 3);  // 32 bits: alpha follows
      }
    }
  }
  if (bitCount) *bitCount = count;
  std::free(infoBlock);
  std::free(bitsBlock);
  return picture;
}

int MaxDifference(const QImage& a, const QImage& b) {
  // Two 8-bit samples differ by 255 at most, so 256 exceeds every tolerance that samples could
  // meet.
  if (a.size() != b.size()) return 256;
  // Converting both sides first lets pictures of different formats be compared; alpha takes no
  // part. The loop stops at 3 * width and so leaves out the padding of the scan lines.
  QImage x = a.convertToFormat(QImage::Format_BGR888), y = b.convertToFormat(QImage::Format_BGR888);
  int worst = 0;
  for (int row = 0; row < x.height(); ++row)
    for (int i = 0; i < 3 * x.width(); ++i) worst = std::max(worst, std::abs(x.constScanLine(row)[i] - y.constScanLine(row)[i]));
  return worst;
}
