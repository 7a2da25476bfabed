// SPDX-License-Identifier: GPL-3.0-or-later
// Shared pieces of the plug-in host's tests: the test plug-ins, their file format,
// the call log they write, and device-independent bitmaps with known pictures.
#pragma once

#include <QImage>
#include <cstdint>
#include <string>
#include <vector>

// A test plug-in of the build tree: tiny, noinfo, failpic, noissupported, nogetpicture.
std::string TestSpi(const std::string& name);
void CopyFile(const std::string& from, const std::string& to);
// Whether a library of this path is loaded in the process now.
bool IsLoaded(const std::string& path);

struct Dib {
  std::vector<uint8_t> info;  // header and colour table
  std::vector<uint8_t> bits;
  QImage expected;  // Format_BGR888, what the pixels show
};
// A DIB of a patterned picture; the palette (bit counts up to 8) is complete.
Dib MakeDib(int bitCount, int width, int height, bool topDown);
// The header fields at their offsets, for making damaged DIBs.
void Poke32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value);
void Poke16(std::vector<uint8_t>& bytes, size_t offset, uint16_t value);

// A file of the test plug-ins' format: announces width × height, delivers the blocks.
void WriteTestPicture(const std::string& path, int32_t width, int32_t height,
                      const std::vector<uint8_t>& info, const std::vector<uint8_t>& bits,
                      const char* magic = "TINY");
void WriteTestPicture(const std::string& path, const Dib& dib, const char* magic = "TINY");

// Points the plug-ins' call log at a file of its own for the object's life.
class CallLog {
 public:
  explicit CallLog(const std::string& path);
  ~CallLog();
  // The calls since the last Take, one "<library file> <call>" each.
  std::vector<std::string> Take();

 private:
  std::string path_;
};
