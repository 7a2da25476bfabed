// SPDX-License-Identifier: GPL-3.0-or-later
#include "Bitmap.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <QImageReader>

#include <climits>
#include <sys/uio.h>
#include <unistd.h>

#include "Exceptions.h"
#include "Files.h"
#include "Strings.h"

namespace {

void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xffff);
  Put16(out, v >> 16);
}

struct FileCloser {
  void operator()(FILE* f) const {
    if (f) std::fclose(f);
  }
};

const uint8_t kZeroPadding[4] = {0, 0, 0, 0};

uint32_t Get32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Checks the headers before Qt's reader sees the file: Qt repairs some damage
// silently (a zero plane count, a palette larger than the bit count allows, a file
// cut short), and a picture too large to hold must be refused before anything is
// allocated.
// What the fast reader needs of a plain bitmap: 40-byte header, no compression,
// 24 bits or 8 bits with a palette (the layout SaveToFile writes).
struct PlainLayout {
  bool plain = false;
  long long width = 0, height = 0;
  bool topDown = false;
  uint16_t bits = 0;
  uint32_t colours = 0, dataOffset = 0, headerSize = 0;
};

PlainLayout CheckHeader(const std::string& path) {
  std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) throw EFOpenError(path);
  uint8_t h[54] = {0};
  const size_t got = std::fread(h, 1, sizeof h, file.get());
  if (got < 26 || h[0] != 'B' || h[1] != 'M') throw EInvalidGraphic();
  if (std::fseek(file.get(), 0, SEEK_END) != 0) throw EInvalidGraphic();
  const long long fileSize = std::ftell(file.get());
  const uint32_t headerSize = Get32(h + 14);
  const uint32_t dataOffset = Get32(h + 10);
  long long width, height;
  uint16_t planes, bits;
  uint32_t compression = 0, colours = 0;
  if (headerSize == 12) {  // OS/2 core header
    width = Get16(h + 18);
    height = Get16(h + 20);
    planes = Get16(h + 22);
    bits = Get16(h + 24);
  } else if (headerSize == 40 || headerSize == 52 || headerSize == 56 || headerSize == 64 ||
             headerSize == 108 || headerSize == 124) {
    if (got < 54) throw EInvalidGraphic();
    width = static_cast<int32_t>(Get32(h + 18));
    height = static_cast<int32_t>(Get32(h + 22));
    planes = Get16(h + 26);
    bits = Get16(h + 28);
    compression = Get32(h + 30);
    colours = Get32(h + 46);
  } else {
    throw EInvalidGraphic();
  }
  const bool topDown = height < 0;
  if (topDown) height = -height;
  if (width <= 0 || height <= 0 || planes != 1) throw EInvalidGraphic();
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) throw EInvalidGraphic();
  if (bits <= 8 && colours > (1u << bits)) throw EInvalidGraphic();
  const bool rle = compression == 1 || compression == 2;
  if (rle && (topDown || (compression == 1 && bits != 8) || (compression == 2 && bits != 4)))
    throw EInvalidGraphic();
  CheckPictureSize(width, height);
  if (!rle) {
    const long long stride = ((width * bits + 31) / 32) * 4;
    if (dataOffset > fileSize || fileSize - dataOffset < stride * height) throw EInvalidGraphic();
  }
  PlainLayout layout;
  layout.plain = headerSize == 40 && compression == 0 && (bits == 24 || bits == 8) &&
                 dataOffset >= 14 + 40 + 4 * (bits == 8 ? (colours ? colours : 256) : 0);
  layout.width = width;
  layout.height = height;
  layout.topDown = topDown;
  layout.bits = bits;
  layout.colours = bits == 8 ? (colours ? colours : 256) : 0;
  layout.dataOffset = dataOffset;
  layout.headerSize = headerSize;
  return layout;
}

// Moves a bitmap's rows between the picture and the file's current position, each
// row followed by its padding, a thousand rows a system call: going through stdio's
// buffer would copy the 72 MB of a 24-megapixel picture once more each way.
// rows[i] is the picture row stored i-th in the file. False on any failure or a file
// that ends early.
template <typename Row>
bool TransferRows(int fd, bool write, const std::vector<Row>& rows, size_t rowBytes, size_t padding) {
  uint8_t pad[4];  // padding read is never looked at; padding written is zeros
  std::vector<iovec> parts;
  parts.reserve(rows.size() * (padding ? 2 : 1));
  for (Row row : rows) {
    parts.push_back({const_cast<uint8_t*>(row), rowBytes});
    if (padding) parts.push_back({write ? const_cast<uint8_t*>(&kZeroPadding[0]) : pad, padding});
  }
  const size_t batch = IOV_MAX;
  size_t next = 0;
  while (next < parts.size()) {
    const int count = static_cast<int>(std::min(batch, parts.size() - next));
    const ssize_t done = write ? ::writev(fd, &parts[next], count) : ::readv(fd, &parts[next], count);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    // Skips what was moved; a part moved in part goes on from where it stopped.
    size_t left = static_cast<size_t>(done);
    while (next < parts.size() && left >= parts[next].iov_len) left -= parts[next++].iov_len;
    if (left) {
      parts[next].iov_base = static_cast<uint8_t*>(parts[next].iov_base) + left;
      parts[next].iov_len -= left;
    }
  }
  return true;
}

// Reads a plain bitmap straight into the picture's rows: the temporary bitmaps of
// every load take this way, and Qt's reader would go through a 32-bit copy.
QImage ReadPlain(const std::string& path, const PlainLayout& layout) {
  std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) throw EFOpenError(path);
  const int width = static_cast<int>(layout.width), height = static_cast<int>(layout.height);
  QImage image(width, height, layout.bits == 8 ? QImage::Format_Indexed8 : QImage::Format_BGR888);
  if (image.isNull()) throw std::bad_alloc();
  if (layout.bits == 8) {
    std::vector<uint8_t> palette(4 * layout.colours);
    if (std::fseek(file.get(), 14 + layout.headerSize, SEEK_SET) != 0 ||
        std::fread(palette.data(), 1, palette.size(), file.get()) != palette.size())
      throw EInvalidGraphic();
    QList<QRgb> table;
    for (uint32_t i = 0; i < layout.colours && i < 256; ++i)
      table.push_back(qRgb(palette[4 * i + 2], palette[4 * i + 1], palette[4 * i]));
    image.setColorTable(table);
  }
  const size_t rowBytes = static_cast<size_t>(width) * (layout.bits / 8);
  const size_t padding = ((rowBytes + 3) & ~size_t{3}) - rowBytes;
  std::vector<uint8_t*> rows(static_cast<size_t>(height));
  for (int i = 0; i < height; ++i) rows[static_cast<size_t>(i)] = image.scanLine(layout.topDown ? i : height - 1 - i);
  // Past stdio from here: the descriptor is placed at the rows itself.
  const int fd = fileno(file.get());
  if (::lseek(fd, layout.dataOffset, SEEK_SET) != static_cast<off_t>(layout.dataOffset) ||
      !TransferRows(fd, false, rows, rowBytes, padding))
    throw EInvalidGraphic();
  if (layout.bits == 8) {
    // Indices beyond the palette show black rather than reading past it.
    int highest = 0;
    for (int y = 0; y < height; ++y) {
      const uchar* row = image.constScanLine(y);
      for (int x = 0; x < width; ++x) highest = std::max<int>(highest, row[x]);
    }
    if (highest >= image.colorCount()) {
      QList<QRgb> table = image.colorTable();
      table.resize(highest + 1, qRgb(0, 0, 0));
      image.setColorTable(table);
    }
  }
  return image;
}

// The alpha channel as a plane of its own, or a null image when every pixel is opaque.
QImage AlphaPlane(const QImage& image) {
  if (image.isNull() || !image.hasAlphaChannel()) return QImage();
  QImage alpha = image.convertToFormat(QImage::Format_Alpha8);
  for (int y = 0; y < alpha.height(); ++y) {
    const uchar* row = alpha.constScanLine(y);
    for (int x = 0; x < alpha.width(); ++x) {
      if (row[x] != 255) return alpha;
    }
  }
  return QImage();
}

}  // namespace

TBitmap::TBitmap(QImage image) : alpha_(AlphaPlane(image)) { image_ = Normalise(std::move(image)); }

TBitmap::TBitmap(QImage image, QImage alpha) : image_(Normalise(std::move(image))) {
  if (!alpha.isNull() && alpha.size() == image_.size()) alpha_ = alpha.convertToFormat(QImage::Format_Alpha8);
}

TBitmap TBitmap::OverBackground(QRgb background) const {
  if (alpha_.isNull() || image_.format() != QImage::Format_BGR888 || alpha_.size() != image_.size()) return *this;
  QImage out(image_.size(), QImage::Format_BGR888);
  if (out.isNull()) throw std::bad_alloc();
  const int under[3] = {qBlue(background), qGreen(background), qRed(background)};
  for (int y = 0; y < out.height(); ++y) {
    const uchar* colour = image_.constScanLine(y);
    const uchar* alpha = alpha_.constScanLine(y);
    uchar* target = out.scanLine(y);
    for (int x = 0; x < out.width(); ++x) {
      const int a = alpha[x];
      for (int c = 0; c < 3; ++c)
        target[3 * x + c] = static_cast<uchar>((colour[3 * x + c] * a + under[c] * (255 - a) + 127) / 255);
    }
  }
  TBitmap result;
  result.image_ = std::move(out);
  return result;
}

QImage TBitmap::Normalise(QImage image) {
  if (image.isNull()) return image;
  if (image.format() == QImage::Format_BGR888 || image.format() == QImage::Format_Indexed8)
    return image;
  // Transparency is dropped, as every route into the left pane does.
  return image.convertToFormat(QImage::Format_BGR888);
}

void TBitmap::LoadFromFile(const std::string& path) {
  if (!FileExists(path)) throw EFOpenError(path);
  // Qt's own cap (256 MB) is below the program's picture limit, which is checked
  // from the header instead.
  static const bool limitSet = (QImageReader::setAllocationLimit(1200), true);
  (void)limitSet;
  if (!FileExists(path)) throw EFOpenError(path);
  const PlainLayout layout = CheckHeader(path);
  if (layout.plain) {
    image_ = ReadPlain(path, layout);
    alpha_ = QImage();
    return;
  }
  QImageReader reader(PathToQ(path), "bmp");
  reader.setAutoDetectImageFormat(false);
  if (!reader.canRead()) throw EInvalidGraphic();
  QImage image;
  if (!reader.read(&image) || image.isNull()) throw EInvalidGraphic();
  image_ = Normalise(std::move(image));
  alpha_ = QImage();
}

void TBitmap::SaveToFile(const std::string& path) const {
  const bool indexed = image_.format() == QImage::Format_Indexed8;
  const uint32_t width = static_cast<uint32_t>(Width());
  const uint32_t height = static_cast<uint32_t>(Height());
  const uint32_t colours = indexed ? static_cast<uint32_t>(image_.colorCount()) : 0;
  const uint32_t bytesPerPixel = indexed ? 1 : 3;
  const uint32_t stride = (width * bytesPerPixel + 3) & ~3u;
  const uint32_t offset = 14 + 40 + 4 * colours;
  const uint64_t fileSize = offset + static_cast<uint64_t>(stride) * height;

  std::vector<uint8_t> header;
  header.push_back('B');
  header.push_back('M');
  Put32(header, fileSize > 0xffffffffu ? 0 : static_cast<uint32_t>(fileSize));
  Put32(header, 0);
  Put32(header, offset);
  Put32(header, 40);
  Put32(header, width);
  Put32(header, height);  // positive: bottom-up
  Put16(header, 1);
  Put16(header, indexed ? 8 : 24);
  Put32(header, 0);  // BI_RGB
  Put32(header, static_cast<uint32_t>(static_cast<uint64_t>(stride) * height));
  Put32(header, 3780);  // 96 dpi
  Put32(header, 3780);
  Put32(header, colours);
  Put32(header, 0);
  for (uint32_t i = 0; i < colours; ++i) {
    QRgb c = image_.color(static_cast<int>(i));
    header.push_back(static_cast<uint8_t>(qBlue(c)));
    header.push_back(static_cast<uint8_t>(qGreen(c)));
    header.push_back(static_cast<uint8_t>(qRed(c)));
    header.push_back(0);
  }

  std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) throw EFCreateError(path);
  bool ok = std::fwrite(header.data(), 1, header.size(), file.get()) == header.size() &&
            std::fflush(file.get()) == 0;
  const size_t rowBytes = static_cast<size_t>(width) * bytesPerPixel;
  std::vector<const uint8_t*> rows;
  rows.reserve(height);
  for (int y = static_cast<int>(height) - 1; y >= 0; --y) rows.push_back(image_.constScanLine(y));
  ok = ok && TransferRows(fileno(file.get()), true, rows, rowBytes, stride - rowBytes);
  FILE* raw = file.release();
  if (std::fclose(raw) != 0) ok = false;
  if (!ok) throw EFCreateError(path);
}
