// SPDX-License-Identifier: GPL-3.0-or-later
#include "PngChunks.h"

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

namespace {

// A decompressed profile beyond this is too large for the colour space in any case;
// a byte more lets it say so.
constexpr size_t kMostProfile = (size_t{64} << 20) + 1;
constexpr uint32_t kMostChunk = 0x7FFFFFFF;

uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// The zlib stream inflated, up to kMostProfile bytes; false when it is damaged.
bool Inflate(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(size);
  int rc = Z_OK;
  uint8_t buffer[65536];
  while (rc == Z_OK && out.size() < kMostProfile) {
    z.next_out = buffer;
    z.avail_out = sizeof buffer;
    rc = inflate(&z, Z_NO_FLUSH);
    out.insert(out.end(), buffer, buffer + (sizeof buffer - z.avail_out));
    if (rc == Z_BUF_ERROR && z.avail_in == 0) break;  // ends before the stream does
  }
  inflateEnd(&z);
  return rc == Z_STREAM_END || out.size() >= kMostProfile;
}

// An iCCP chunk's profile: a name of up to 79 bytes, compression method 0 (zlib). An
// empty name, which the format forbids but some writers give, costs nothing: the
// profile is whole, and is both shown and written.
bool ReadIccp(const std::vector<uint8_t>& data, std::vector<uint8_t>& profile) {
  const auto* end = static_cast<const uint8_t*>(std::memchr(data.data(), 0, std::min<size_t>(data.size(), 80)));
  if (!end) return false;
  const size_t method = size_t(end - data.data()) + 1;
  if (method >= data.size() || data[method] != 0) return false;
  return Inflate(data.data() + method + 1, data.size() - method - 1, profile);
}

}  // namespace

void CheckPngColourChunks(const std::string& path, colour::PngColourChunks& chunks) {
  std::ifstream file(path, std::ios::binary);
  uint8_t head[8];
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (!file.read(reinterpret_cast<char*>(head), 8) || std::memcmp(head, kSignature, 8) != 0) return;
  colour::PngColourChunks found = chunks;
  bool iccpSeen = false;
  for (;;) {
    if (!file.read(reinterpret_cast<char*>(head), 8)) break;
    const uint32_t length = Be32(head);
    const std::string type(reinterpret_cast<const char*>(head + 4), 4);
    if (length > kMostChunk || type == "IDAT" || type == "IEND") break;
    const bool wanted = type == "IHDR" || type == "cICP" || (type == "iCCP" && !iccpSeen) || type == "gAMA";
    if (!wanted) {
      file.seekg(std::streamoff(length) + 4, std::ios::cur);
      continue;
    }
    std::vector<uint8_t> data;
    try {
      data.resize(length);
    } catch (const std::bad_alloc&) {
      return;
    }
    if (!file.read(reinterpret_cast<char*>(data.data()), std::streamsize(length))) return;
    file.seekg(4, std::ios::cur);  // the CRC, which the library has checked
    if (type == "IHDR") {
      // Colour types 0 and 4 are grey, with or without alpha.
      if (length >= 10) found.channels = (data[9] == 0 || data[9] == 4) ? 1 : 3;
    } else if (type == "cICP") {
      found.badCicp = length != 4;
    } else if (type == "iCCP") {
      iccpSeen = true;
      std::vector<uint8_t> profile;
      if (ReadIccp(data, profile)) {
        found.iccp = std::move(profile);
      } else {
        found.iccp.reset();
        found.badIccp = true;
      }
    } else if (type == "gAMA") {
      const uint32_t gamma = length == 4 ? Be32(data.data()) : 0;
      // Values the library finds out of range (1, say) reach the colour space, which
      // says why it cannot use them.
      found.badGamma = gamma == 0 || gamma > kMostChunk;
      found.gamma = found.badGamma ? 0 : gamma;
    }
  }
  chunks = std::move(found);
}
