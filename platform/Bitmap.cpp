#include "Bitmap.h"

#include <QImageReader>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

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

}  // namespace

TBitmap::TBitmap(QImage image) : image_(Normalise(std::move(image))) {}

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
  QImageReader reader(PathToQ(path), "bmp");
  reader.setAutoDetectImageFormat(false);
  if (!reader.canRead()) throw EInvalidGraphic();
  const QSize size = reader.size();
  if (size.isValid()) CheckPictureSize(size.width(), size.height());
  QImage image;
  if (!reader.read(&image) || image.isNull()) throw EInvalidGraphic();
  image_ = Normalise(std::move(image));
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
  std::setvbuf(file.get(), nullptr, _IOFBF, 1 << 20);
  bool ok = std::fwrite(header.data(), 1, header.size(), file.get()) == header.size();
  const char padding[4] = {0, 0, 0, 0};
  const size_t rowBytes = static_cast<size_t>(width) * bytesPerPixel;
  for (int y = static_cast<int>(height) - 1; ok && y >= 0; --y) {
    ok = std::fwrite(image_.constScanLine(y), 1, rowBytes, file.get()) == rowBytes &&
         std::fwrite(padding, 1, stride - rowBytes, file.get()) == stride - rowBytes;
  }
  FILE* raw = file.release();
  if (std::fclose(raw) != 0) ok = false;
  if (!ok) throw EFCreateError(path);
}
