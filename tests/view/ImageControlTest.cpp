// SPDX-License-Identifier: GPL-3.0-or-later
// The image control draws its picture stretched without smoothing, whichever part of
// it is exposed.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QPainter>
#include <QRegion>
#include <fstream>

#include "Bitmap.h"
#include "ImageControl.h"
#include "TestFiles.h"

namespace {
QImage GreyIndexed(int width, int height) {
  QImage image(width, height, QImage::Format_Indexed8);
  QList<QRgb> palette;
  for (int i = 0; i < 256; ++i) palette << qRgb(i, i, i);
  image.setColorTable(palette);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.setPixel(x, y, (x * 50 + y * 17) % 256);
  return image;
}

// Lets the process take at most `extra` more bytes of address space while it lives.
class AddressSpaceLimit {
 public:
  explicit AddressSpaceLimit(rlim_t extra) {
    getrlimit(RLIMIT_AS, &saved_);
    rlim_t pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    rlimit limit = saved_;
    limit.rlim_cur = pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + extra;
    setrlimit(RLIMIT_AS, &limit);
  }
  ~AddressSpaceLimit() { setrlimit(RLIMIT_AS, &saved_); }

 private:
  rlimit saved_{};
};
}  // namespace

TEST(ImageControl, EachScreenPixelShowsTheNearestPicturePixelBelowIt) {
  const QImage pictures[] = {MakeTestImage(5, 4), GreyIndexed(5, 4)};
  const QSize sizes[] = {{15, 12}, {7, 9}, {5, 4}};
  // The whole control, and two separate strips at odd offsets (as after a scroll).
  const QRegion regions[] = {QRegion(0, 0, 15, 12), QRegion(QRect(1, 2, 4, 3)) + QRect(6, 7, 8, 2)};
  for (const QImage& source : pictures) {
    TPicture picture;
    picture.Assign(TBitmap(source));
    TImage image;
    image.SetPicture(picture);
    for (QSize size : sizes) {
      image.SetSize(size.width(), size.height());
      for (const QRegion& region : regions) {
        QImage shown(size, QImage::Format_RGB32);
        shown.fill(Qt::magenta);
        image.render(&shown, region.boundingRect().topLeft(), region);  // in place
        for (int y = 0; y < size.height(); ++y) {
          for (int x = 0; x < size.width(); ++x) {
            const QRgb expected = region.contains(QPoint(x, y))
                                      ? source.pixel(x * source.width() / size.width(),
                                                     y * source.height() / size.height())
                                      : QColor(Qt::magenta).rgb();
            ASSERT_EQ(shown.pixel(x, y), expected | 0xff000000u)
                << source.format() << " at " << size.width() << "x" << size.height() << ", pixel " << x << ","
                << y;
          }
        }
      }
    }
  }
}

// A render of the whole of a very large control (a big picture at a high zoom) is
// drawn band by band in bounded memory: a scratch picture of the whole exposed area
// would take 320 MB. The window checked crosses the boundaries between bands.
TEST(ImageControl, AHugeExposedAreaIsDrawnInBands) {
  const QImage source = MakeTestImage(50, 40);
  TPicture picture;
  picture.Assign(TBitmap(source));
  TImage image;
  image.SetPicture(picture);
  const QSize size(40000, 2000);
  image.SetSize(size.width(), size.height());
  const QPoint origin(19990, 10);
  QImage shown(64, 64, QImage::Format_RGB32);
  shown.fill(Qt::magenta);
  {
    const AddressSpaceLimit limit(64 << 20);
    image.render(&shown, -origin, QRegion(QRect(QPoint(0, 0), size)));
  }
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x) {
      const QPoint at = origin + QPoint(x, y);
      const QRgb expected =
          source.pixel(at.x() * source.width() / size.width(), at.y() * source.height() / size.height());
      ASSERT_EQ(shown.pixel(x, y), expected | 0xff000000u) << "pixel " << at.x() << "," << at.y();
    }
}
