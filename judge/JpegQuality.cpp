// SPDX-License-Identifier: GPL-3.0-or-later
// The quality a JPEG was saved at, estimated from its quantisation tables: the quality
// on libjpeg's scale whose tables lie nearest. The bytes are untrusted; every read is
// bounds-checked and a malformed stream ends the search with what was read so far.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "Scores.h"

namespace judge {

namespace {

// Natural (row-major) position of each coefficient in the order DQT stores them.
constexpr uint8_t kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                 12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// The example tables of the JPEG standard (its Annex K) that libjpeg scales by quality.
constexpr uint16_t kLuminance[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                     14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                     18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                     49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
constexpr uint16_t kChrominance[64] = {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
                                       24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
                                       99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                                       99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

struct Table {
  bool present = false;
  bool wide = false;  // 16-bit entries: made without libjpeg's baseline limit of 255
  uint16_t value[64] = {};
};

// The entry libjpeg writes for a base value at a quality.
int Scaled(int base, int quality, bool wide) {
  const int scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
  long v = (static_cast<long>(base) * scale + 50) / 100;
  if (v < 1) v = 1;
  if (v > (wide ? 32767 : 255)) v = wide ? 32767 : 255;
  return static_cast<int>(v);
}

// Reads the tables of one DQT segment; false when it is malformed.
bool ReadTables(const uint8_t* p, size_t length, Table tables[4]) {
  size_t pos = 0;
  while (pos < length) {
    const int precision = p[pos] >> 4, slot = p[pos] & 15;
    const size_t bytes = precision == 0 ? 64 : 128;
    if (precision > 1 || slot > 3 || length - pos - 1 < bytes) return false;
    ++pos;
    Table table;
    table.wide = precision == 1;
    for (int k = 0; k < 64; ++k) {
      const uint16_t v =
          table.wide ? static_cast<uint16_t>(p[pos + 2 * k] << 8 | p[pos + 2 * k + 1]) : p[pos + k];
      if (v == 0) return false;
      table.value[kZigzag[k]] = v;
    }
    table.present = true;
    tables[slot] = table;
    pos += bytes;
  }
  return true;
}

// Collects the tables defined before the first scan.
void ReadAllTables(const uint8_t* data, size_t size, Table tables[4]) {
  if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return;
  size_t pos = 2;
  while (pos < size) {
    if (data[pos] != 0xFF) return;
    while (pos < size && data[pos] == 0xFF) ++pos;  // fill bytes
    if (pos >= size) return;
    const uint8_t marker = data[pos++];
    if (marker == 0xD9 || marker == 0xDA) return;                        // end of image, start of scan
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;  // markers without a length
    if (size - pos < 2) return;
    const size_t length = static_cast<size_t>(data[pos]) << 8 | data[pos + 1];
    if (length < 2 || length > size - pos) return;
    if (marker == 0xDB && !ReadTables(data + pos + 2, length - 2, tables)) return;
    pos += length;
  }
}

}  // namespace

int EstimateJpegQuality(const uint8_t* data, size_t size) {
  if (!data) return 0;
  Table tables[4];
  ReadAllTables(data, size, tables);
  int best = 0;
  double bestDistance = 0;
  // From the top, so that of equally near qualities the higher one is taken.
  for (int quality = 100; quality >= 1; --quality) {
    double distance = 0;
    bool any = false;
    for (int slot = 0; slot < 4; ++slot) {
      const Table& table = tables[slot];
      if (!table.present) continue;
      any = true;
      const uint16_t* base = slot == 0 ? kLuminance : kChrominance;
      for (int i = 0; i < 64; ++i) {
        // Compared as ratios: a step of 2 against 1 matters as much as 200 against 100.
        const double d = std::log(double(table.value[i]) / Scaled(base[i], quality, table.wide));
        distance += d * d;
      }
    }
    if (!any) return 0;
    if (best == 0 || distance < bestDistance) {
      best = quality;
      bestDistance = distance;
    }
  }
  return best;
}

}  // namespace judge
