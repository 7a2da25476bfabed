// SPDX-License-Identifier: GPL-3.0-or-later
#include "Dib.h"

#include <cstdlib>
#include <cstring>

#include "Exceptions.h"
#include "SpiApi.h"

namespace {

// Turns a device-independent bitmap, given as an info block and a pixel block, into a top-down
// QImage. DibToImage checks the header, size, colour table and buffer length before it reads a
// row, and the row converters rely on that, having no checks of their own. AdoptDib takes over the
// pixel buffer when its layout already fits and otherwise falls back to the copying path. Input
// that is refused gives a null image.
struct Rgb {
  uint8_t b, g, r;
};

// A 5-bit channel spread over 0..255, so that full intensity stays full.
inline uint8_t Expand5(unsigned v) { return static_cast<uint8_t>((v << 3) | (v >> 2)); }

// The leftmost pixel sits in the highest bits: at 4 bits, x = 0 shifts by 4 and x = 1 by 0. The
// mask keeps the index below 2^bitCount, so within the 256 palette entries.
void ConvertIndexed(const uint8_t* src, uint8_t* dst, int width, int bitCount, const Rgb* palette) {
  const int perByte = 8 / bitCount;
  const unsigned mask = (1u << bitCount) - 1;
  for (int x = 0; x < width; ++x) {
    const int shift = 8 - bitCount * (x % perByte + 1);
    const Rgb& c = palette[(src[x / perByte] >> shift) & mask];
    dst[3 * x] = c.b;
    dst[3 * x + 1] = c.g;
    dst[3 * x + 2] = c.r;
  }
}

// Little-endian words with blue in the low five bits and the top bit ignored: 0x7C00 gives red
// 255, green and blue 0.
void Convert16(const uint8_t* src, uint8_t* dst, int width) {
  for (int x = 0; x < width; ++x) {
    const unsigned v = src[2 * x] | (src[2 * x + 1] << 8);
    dst[3 * x] = Expand5(v & 31);
    dst[3 * x + 1] = Expand5((v >> 5) & 31);
    dst[3 * x + 2] = Expand5((v >> 10) & 31);
  }
}

void Convert32(const uint8_t* src, uint8_t* dst, int width) {
  for (int x = 0; x < width; ++x) {
    dst[3 * x] = src[4 * x];
    dst[3 * x + 1] = src[4 * x + 1];
    dst[3 * x + 2] = src[4 * x + 2];
  }
}

uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// A 32-bit DIB whose fourth byte is alpha says so as Windows does: BI_BITFIELDS with
// the channel masks of a longer header, alpha's among them.
bool HasAlphaMasks(const BITMAPINFOHEADER& h, const uint8_t* info) {
  // The masks fill bytes 40 to 55, so the size test must come before they are read; the caller has
  // already checked that biSize lies within the block.
  return h.biBitCount == 32 && h.biCompression == BI_BITFIELDS && h.biSize >= 56 && Le32(info + 40) == 0x00FF0000u &&
         Le32(info + 44) == 0x0000FF00u && Le32(info + 48) == 0x000000FFu && Le32(info + 52) == 0xFF000000u;
}

// Keeps the fourth byte as alpha, with the colours not multiplied by it.
QImage Straight32(const uint8_t* bits, uint64_t stride, int width, int64_t height, bool topDown) {
  QImage image(width, static_cast<int>(height), QImage::Format_ARGB32);
  if (image.isNull()) return QImage();
  for (int y = 0; y < image.height(); ++y) {
    const uint8_t* src = bits + (topDown ? y : height - 1 - y) * stride;
    auto* dst = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) dst[x] = qRgba(src[4 * x + 2], src[4 * x + 1], src[4 * x], src[4 * x + 3]);
  }
  return image;
}

}  // namespace

bool WithinPictureLimits(int64_t width, int64_t height) {
  // Refusing zero here also keeps the stride above 0 where the callers divide by it.
  return width > 0 && height > 0 && PictureSizeAllowed(width, height);
}

QImage DibToImage(const uint8_t* info, size_t infoLength, const uint8_t* bits, size_t bitsLength) {
  BITMAPINFOHEADER h;
  if (!info || !bits || infoLength < sizeof h) return QImage();
  // Copied out, as the byte block need not be aligned for the struct.
  std::memcpy(&h, info, sizeof h);
  if (h.biSize < sizeof h || h.biSize > infoLength) return QImage();
  const bool alpha = HasAlphaMasks(h, info);
  if (h.biCompression != BI_RGB && !alpha) return QImage();

  const int bitCount = h.biBitCount;
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
    return QImage();

  const int64_t width = h.biWidth;
  const bool topDown = h.biHeight < 0;
  // Widened before the sign changes, since the lowest 32-bit value has no positive counterpart.
  const int64_t height = topDown ? -static_cast<int64_t>(h.biHeight) : h.biHeight;
  if (!WithinPictureLimits(width, height)) return QImage();

  // Indices beyond the table show black, as do entries the table does not have.
  Rgb palette[256] = {};
  if (bitCount <= 8) {
    const uint32_t maxEntries = 1u << bitCount;
    // A count of 0, or one too large for the bit depth, means a full table.
    const uint32_t entries = h.biClrUsed == 0 || h.biClrUsed > maxEntries ? maxEntries : h.biClrUsed;
    if ((infoLength - h.biSize) / 4 < entries) return QImage();
    const uint8_t* table = info + h.biSize;
    for (uint32_t i = 0; i < entries; ++i) palette[i] = {table[4 * i], table[4 * i + 1], table[4 * i + 2]};
  }

  // Rows are padded to whole 4-byte units: 5 pixels of 24 bits are 120 bits, so 16 bytes.
  const uint64_t stride = (static_cast<uint64_t>(width) * bitCount + 31) / 32 * 4;
  // Divided rather than multiplied, so that no product can overflow.
  if (bitsLength / stride < static_cast<uint64_t>(height)) return QImage();

  const int w = static_cast<int>(width);
  if (alpha) return Straight32(bits, stride, w, height, topDown);
  QImage image(w, static_cast<int>(height), QImage::Format_BGR888);
  if (image.isNull()) return QImage();
  for (int y = 0; y < image.height(); ++y) {
    // A positive biHeight stores the bottom row first: of 3 rows, image row 0 comes from stored
    // row 2.
    const int64_t row = topDown ? y : height - 1 - y;
    const uint8_t* src = bits + row * stride;
    uint8_t* dst = image.scanLine(y);
    switch (bitCount) {
      case 24:
        std::memcpy(dst, src, static_cast<size_t>(w) * 3);
        break;
      case 32:
        Convert32(src, dst, w);
        break;
      case 16:
        Convert16(src, dst, w);
        break;
      default:
        ConvertIndexed(src, dst, w, bitCount, palette);
    }
  }
  return image;
}

// On adoption *bits becomes null and the image frees the buffer with std::free, so it must come
// from malloc. In every other case *bits is unchanged and still the caller's to free.
QImage AdoptDib(const uint8_t* info, size_t infoLength, void** bits, size_t bitsLength) {
  BITMAPINFOHEADER h;
  if (info && *bits && infoLength >= sizeof h) {
    std::memcpy(&h, info, sizeof h);
    const int64_t width = h.biWidth, height = -static_cast<int64_t>(h.biHeight);
    const uint64_t stride = (static_cast<uint64_t>(width) * 24 + 31) / 32 * 4;
    // Only top-down, uncompressed 24-bit rows already have the byte order and row order of the
    // QImage format used here.
    if (h.biSize >= sizeof h && h.biSize <= infoLength && h.biCompression == BI_RGB && h.biBitCount == 24 &&
        h.biHeight < 0 && WithinPictureLimits(width, height) && bitsLength / stride >= static_cast<uint64_t>(height)) {
      QImage image(static_cast<uchar*>(*bits), static_cast<int>(width), static_cast<int>(height),
                   static_cast<qsizetype>(stride), QImage::Format_BGR888, std::free, *bits);
      if (!image.isNull()) {
        *bits = nullptr;
        return image;
      }
    }
  }
  return DibToImage(info, infoLength, static_cast<const uint8_t*>(*bits), bitsLength);
}
