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

// Where the stored picture's top-left and top-right pixels appear once shown, for each
// EXIF orientation of a 5 × 3 picture (shown 3 × 5 from 5 on).
TEST(ImageControl, EachOrientationPutsTheStoredCornersWhereTheTagSays) {
  const QSize stored(5, 3);
  struct Case {
    int exif;
    QPoint topLeft, topRight;
  };
  const Case cases[] = {{1, {0, 0}, {4, 0}}, {2, {4, 0}, {0, 0}}, {3, {4, 2}, {0, 2}}, {4, {0, 2}, {4, 2}},
                        {5, {0, 0}, {0, 4}}, {6, {2, 0}, {2, 4}}, {7, {2, 4}, {2, 0}}, {8, {0, 4}, {0, 0}}};
  const QImage source = MakeTestImage(stored.width(), stored.height());
  for (const Case& c : cases) {
    const TOrientation orientation(c.exif);
    SCOPED_TRACE(c.exif);
    EXPECT_EQ(orientation.ShownPixel({0, 0}, stored), c.topLeft);
    EXPECT_EQ(orientation.ShownPixel({4, 0}, stored), c.topRight);
    const QImage shown = orientation.ShownImage(source);
    ASSERT_EQ(shown.size(), orientation.Shown(stored));
    EXPECT_EQ(shown.pixel(c.topLeft), source.pixel(0, 0));
    EXPECT_EQ(shown.pixel(c.topRight), source.pixel(4, 0));
    for (QPoint p : {QPoint(0, 0), QPoint(3, 1), QPoint(4, 2)}) {
      EXPECT_EQ(orientation.StoredPixel(orientation.ShownPixel(p, stored), stored), p);
      // A pixel's centre maps onto the same pixel's centre.
      const QPointF centre = orientation.ShownPoint(QPointF(p) + QPointF(0.5, 0.5), stored);
      EXPECT_EQ(orientation.ShownPixel(p, stored), QPoint(int(centre.x()), int(centre.y())));
      EXPECT_EQ(orientation.StoredPoint(centre, stored), QPointF(p) + QPointF(0.5, 0.5));
    }
  }
  EXPECT_FALSE(TOrientation(0).Turned());  // a damaged tag shows the picture as stored
  EXPECT_FALSE(TOrientation(9).Turned());
}

// A turned control draws the picture, a stand-in and a patch (all given in stored
// pixels) turned alike, and maps its points and areas back to stored pixels.
TEST(ImageControl, ATurnedControlDrawsAndMapsThroughItsOrientation) {
  const QImage sources[] = {MakeTestImage(5, 3), GreyIndexed(5, 3)};
  QImage patch(2, 2, QImage::Format_BGR888);
  patch.fill(Qt::magenta);
  const QPoint patchAt(3, 1);
  for (const QImage& source : sources) {
    for (int exif = 1; exif <= 8; ++exif) {
      SCOPED_TRACE(testing::Message() << source.format() << " orientation " << exif);
      const TOrientation orientation(exif);
      TPicture picture;
      picture.Assign(TBitmap(source));
      TImage image;
      image.AutoSize = true;
      image.SetOrientation(orientation);
      image.SetPicture(picture);
      ASSERT_EQ(image.DrawnSize(), orientation.Shown(source.size()));
      const QSize shownSize = image.ShownSize();
      image.SetSize(shownSize.width() * 2, shownSize.height() * 2);
      // A stand-in (a map, the original in flicker) covers the patch and the picture.
      QImage standIn = source.convertToFormat(QImage::Format_BGR888);
      standIn.fill(Qt::cyan);
      image.SetPatch(patch, patchAt);

      for (bool withStandIn : {false, true}) {
        image.SetStandIn(withStandIn ? standIn : QImage());
        QImage shown(image.size(), QImage::Format_RGB32);
        image.render(&shown);
        for (int y = 0; y < shown.height(); ++y)
          for (int x = 0; x < shown.width(); ++x) {
            const QPoint storedPixel = orientation.StoredPixel({x / 2, y / 2}, source.size());
            ASSERT_EQ(image.PicturePixelAt(QPointF(x + 0.5, y + 0.5)), storedPixel) << x << "," << y;
            const bool inPatch = !withStandIn && QRect(patchAt, patch.size()).contains(storedPixel);
            const QRgb expected = withStandIn ? QColor(Qt::cyan).rgb()
                                  : inPatch   ? QColor(Qt::magenta).rgb()
                                              : source.pixel(storedPixel);
            ASSERT_EQ(shown.pixel(x, y), expected | 0xff000000u) << "pixel " << x << "," << y;
          }
      }
      EXPECT_EQ(image.PatchArea(), QRect(orientation.ShownRect(QRect(patchAt, patch.size()), source.size()).topLeft() * 2,
                                         orientation.Shown(patch.size()) * 2));
      // The control's top-left 3 × 3 pixels cover shown pixels (0,0) to (1,1).
      EXPECT_EQ(image.PictureArea(QRect(0, 0, 3, 3)),
                orientation.StoredRect(QRect(0, 0, 2, 2), source.size()));
      const QPointF at = image.ControlPoint(QPointF(patchAt) + QPointF(0.5, 0.5));
      EXPECT_EQ(image.PicturePixelAt(at), patchAt);
    }
  }
}
