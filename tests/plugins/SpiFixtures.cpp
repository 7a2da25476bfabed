// SPDX-License-Identifier: GPL-3.0-or-later
#include "SpiFixtures.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "TestFiles.h"

// Builds the inputs of the plug-in tests and watches the plug-ins from outside. MakeDib produces
// the header block, the pixel rows and the picture a correct reader must get from them, all
// computed from the same colours. WriteTestPicture stores such a DIB as a four-byte mark, width,
// height and two blocks, each led by its length, with numbers low byte first. CallLog names a log
// file in an environment variable, and Take hands over the lines collected there.
std::string TestSpi(const std::string& name) { return std::string(TEST_SPI_DIR) + "/" + name + ".spi"; }

void CopyFile(const std::string& from, const std::string& to) { WriteBytes(to, ReadBytes(from)); }

bool IsLoaded(const std::string& path) {
  // RTLD_NOLOAD loads nothing and gives a handle only if the library is already present. That
  // handle counts as a reference, so it must be closed again or the question itself would keep the
  // library loaded.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle != nullptr;
}

void Poke32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
  // Low byte first whatever the machine: 108 becomes 6C 00 00 00. The vector is not grown, so
  // offset + 4 must lie within it.
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

void Poke16(std::vector<uint8_t>& bytes, size_t offset, uint16_t value) {
  bytes[offset] = static_cast<uint8_t>(value);
  bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}

namespace {
// The factors are odd, so each channel takes a different value for each index up to 255. Index 0
// gives (3, 7, 11) and not black, which keeps it apart from a missing entry.
QRgb PaletteColour(int i) { return qRgb((i * 53 + 3) & 255, (i * 91 + 7) & 255, (i * 37 + 11) & 255); }
// Repeats the top three bits at the bottom so that the range is filled: 31 becomes 248 | 7 = 255,
// and 16 becomes 128 | 4 = 132.
uint8_t Expand5(int v) { return static_cast<uint8_t>((v << 3) | (v >> 2)); }
}  // namespace

Dib MakeDib(int bitCount, int width, int height, bool topDown) {
  Dib dib;
  // 2, 16 or 256 entries for 1, 4 or 8 bits; deeper pictures have no palette and a block of just
  // 40 bytes.
  const int colours = bitCount <= 8 ? 1 << bitCount : 0;
  dib.info.assign(40 + 4 * colours, 0);
  Poke32(dib.info, 0, 40);
  Poke32(dib.info, 4, static_cast<uint32_t>(width));
  // A negative height marks rows stored from the top down.
  Poke32(dib.info, 8, static_cast<uint32_t>(topDown ? -height : height));
  Poke16(dib.info, 12, 1);
  Poke16(dib.info, 14, static_cast<uint16_t>(bitCount));
  for (int i = 0; i < colours; ++i) {
    const QRgb c = PaletteColour(i);
    // Palette entries are blue, green, red and a fourth byte left at 0.
    dib.info[40 + 4 * i] = static_cast<uint8_t>(qBlue(c));
    dib.info[41 + 4 * i] = static_cast<uint8_t>(qGreen(c));
    dib.info[42 + 4 * i] = static_cast<uint8_t>(qRed(c));
  }

  // Rows are rounded up to whole 32-bit units: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 =
  // 4 units, so 16 bytes with one of padding.
  const size_t stride = (static_cast<size_t>(width) * bitCount + 31) / 32 * 4;
  // The zeros are needed, as palette indices are merged into their bytes with OR.
  dib.bits.assign(stride * height, 0);
  dib.expected = QImage(width, height, QImage::Format_BGR888);
  for (int y = 0; y < height; ++y) {
    // y counts from the top of the picture, so in a bottom-up DIB row 0 goes to the end of the
    // block.
    uint8_t* row = dib.bits.data() + stride * (topDown ? y : height - 1 - y);
    uint8_t* out = dib.expected.scanLine(y);
    for (int x = 0; x < width; ++x) {
      uint8_t b, g, r;
      if (colours) {
        const int index = (x * 3 + y * 5) % colours;
        const int bit = x * bitCount;
        // The leftmost pixel takes the highest bits. With 4 bits, x = 0 shifts by 4 and x = 1 by 8
        // - 4 - 4 = 0; with 8 bits the shift is always 0.
        row[bit / 8] |= static_cast<uint8_t>(index << (8 - bitCount - bit % 8));
        const QRgb c = PaletteColour(index);
        b = qBlue(c), g = qGreen(c), r = qRed(c);
      } else if (bitCount == 16) {
        const int r5 = (x * 7 + y * 3) % 32, g5 = (x * 5 + y * 11 + 1) % 32, b5 = (x * 13 + y) % 32;
        // Five bits per channel with red on top; the highest bit stays 0.
        const int v = (r5 << 10) | (g5 << 5) | b5;
        row[2 * x] = static_cast<uint8_t>(v), row[2 * x + 1] = static_cast<uint8_t>(v >> 8);
        b = Expand5(b5), g = Expand5(g5), r = Expand5(r5);
      } else {
        b = static_cast<uint8_t>(x * 40 + y * 7), g = static_cast<uint8_t>(y * 60 + x * 3),
        r = static_cast<uint8_t>(x * y * 13 + 5);
        const int size = bitCount / 8;
        row[size * x] = b, row[size * x + 1] = g, row[size * x + 2] = r;
        if (size == 4) row[4 * x + 3] = 0xAB;  // unused byte, must not matter
      }
      out[3 * x] = b, out[3 * x + 1] = g, out[3 * x + 2] = r;
    }
  }
  return dib;
}

void WriteTestPicture(const std::string& path, int32_t width, int32_t height,
                      const std::vector<uint8_t>& info, const std::vector<uint8_t>& bits, const char* magic) {
  // Exactly four characters are taken from magic, so it must have at least that many.
  std::vector<uint8_t> file(magic, magic + 4);
  std::vector<uint8_t> field(4);
  auto put = [&](uint32_t v) {
    Poke32(field, 0, v);
    file.insert(file.end(), field.begin(), field.end());
  };
  // The cast keeps the bit pattern, so a test can store a negative side such as -64.
  put(static_cast<uint32_t>(width));
  put(static_cast<uint32_t>(height));
  put(static_cast<uint32_t>(info.size()));
  file.insert(file.end(), info.begin(), info.end());
  put(static_cast<uint32_t>(bits.size()));
  file.insert(file.end(), bits.begin(), bits.end());
  WriteBytes(path, file);
}

void WriteTestPicture(const std::string& path, const Dib& dib, const char* magic) {
  WriteTestPicture(path, dib.expected.width(), dib.expected.height(), dib.info, dib.bits, magic);
}

CallLog::CallLog(const std::string& path) : path_(path) {
  // Removes a log left at this path, so the first Take sees only new calls.
  std::remove(path_.c_str());
  setenv("LUMESA_SPI_TEST_LOG", path_.c_str(), 1);
}

CallLog::~CallLog() { unsetenv("LUMESA_SPI_TEST_LOG"); }

// Reading also deletes the file, so each call returns only what was logged since the last one. If
// nothing was logged there is no file and the result is empty.
std::vector<std::string> CallLog::Take() {
  std::vector<std::string> lines;
  std::ifstream in(path_);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  in.close();
  std::remove(path_.c_str());
  return lines;
}
