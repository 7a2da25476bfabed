// SPDX-License-Identifier: GPL-3.0-or-later
#include "JpegSegments.h"

#include <cstring>
#include <functional>
#include <map>

namespace metadata {

namespace {

// Calls each segment before the first scan with its marker and payload; stops early
// when told to.
void ForEachSegment(const uint8_t* data, size_t size,
                    const std::function<bool(uint8_t marker, const uint8_t* payload, size_t length)>& visit) {
  if (!data || size < 4 || data[0] != 0xFF || data[1] != 0xD8) return;
  size_t at = 2;
  while (at + 4 <= size) {
    if (data[at] != 0xFF) return;  // not a marker where one must be
    const uint8_t marker = data[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0xD9 || marker == 0xDA) return;  // the end, or the scan
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;
      continue;
    }
    const size_t length = size_t(data[at + 2]) << 8 | data[at + 3];
    if (length < 2 || at + 2 + length > size) return;
    if (!visit(marker, data + at + 4, length - 2)) return;
    at += 2 + length;
  }
}

bool IsFrameHeader(uint8_t marker) {
  // SOF0 to SOF15 but DHT (C4), JPG (C8) and DAC (CC).
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

}  // namespace

int JpegComponents(const uint8_t* data, size_t size) {
  int components = 0;
  ForEachSegment(data, size, [&](uint8_t marker, const uint8_t* payload, size_t length) {
    if (!IsFrameHeader(marker)) return true;
    if (length >= 6) components = payload[5];
    return false;
  });
  return components;
}

JpegIcc JpegIccProfile(const uint8_t* data, size_t size) {
  static const char kName[] = "ICC_PROFILE";  // with its terminating zero, 12 bytes
  JpegIcc icc;
  std::map<int, std::pair<const uint8_t*, size_t>> parts;
  int count = 0;
  ForEachSegment(data, size, [&](uint8_t marker, const uint8_t* payload, size_t length) {
    if (marker != 0xE2 || length < 14 || std::memcmp(payload, kName, sizeof kName) != 0) return true;
    const int number = payload[12], total = payload[13];
    if (number == 0 || number > total || (count != 0 && total != count) ||
        !parts.emplace(number, std::make_pair(payload + 14, length - 14)).second)
      icc.broken = true;
    count = total;
    return true;
  });
  if (parts.empty()) return icc;
  if (icc.broken || int(parts.size()) != count) {
    icc.broken = true;
    return icc;
  }
  for (const auto& [number, part] : parts) icc.profile.insert(icc.profile.end(), part.first, part.first + part.second);
  return icc;
}

}  // namespace metadata
