// SPDX-License-Identifier: GPL-3.0-or-later
// The image control's patch: a part of the next picture drawn over the picture at
// its own place, at any size of the control, until the next picture replaces it.
#include <gtest/gtest.h>

#include <QRegion>

#include "Bitmap.h"
#include "ImageControl.h"
#include "TestFiles.h"

namespace {
QImage Indexed(int width, int height) {
  QImage image(width, height, QImage::Format_Indexed8);
  QList<QRgb> palette;
  for (int i = 0; i < 256; ++i) palette << qRgb(i, 255 - i, i / 2);
  image.setColorTable(palette);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.setPixel(x, y, (x * 40 + y * 13) % 256);
  return image;
}

QImage Patch(int width, int height) {
  QImage patch(width, height, QImage::Format_BGR888);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) patch.setPixel(x, y, qRgb(250, 10 * x, 30 * y));
  return patch;
}

// What the control shows over this region, each pixel once.
QImage Shown(TImage& image, const QRegion& region) {
  QImage shown(image.size(), QImage::Format_RGB32);
  shown.fill(Qt::magenta);
  image.render(&shown, region.boundingRect().topLeft(), region);
  return shown;
}
}  // namespace

TEST(ImagePatch, ShowsItsPixelsAtTheirPictureSpotAtEverySize) {
  const QImage pictures[] = {MakeTestImage(9, 7), Indexed(9, 7)};
  struct Placed {
    QPoint at;
    QSize size;
  };
  const Placed patches[] = {{{3, 2}, {4, 3}}, {{7, 5}, {4, 3}}};  // inside; over the corner, clipped
  const QSize sizes[] = {{9, 7}, {27, 21}, {13, 10}};
  for (const QImage& source : pictures) {
    for (const Placed& p : patches) {
      TPicture picture;
      picture.Assign(TBitmap(source));
      TImage image;
      image.SetPicture(picture);
      const QImage patch = Patch(p.size.width(), p.size.height());
      image.SetPatch(patch, p.at);
      const QRect within = QRect(p.at, p.size).intersected(source.rect());
      for (QSize size : sizes) {
        image.SetSize(size.width(), size.height());
        // The whole control, and two strips at odd offsets (as after a scroll).
        const QRegion regions[] = {QRegion(image.rect()), QRegion(QRect(1, 2, 4, 3)) + QRect(5, 4, 8, 5)};
        for (const QRegion& region : regions) {
          const QImage shown = Shown(image, region);
          int patched = 0;
          for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
              if (!region.contains(QPoint(x, y))) continue;
              const QPoint pixel(x * source.width() / size.width(), y * source.height() / size.height());
              const bool inPatch = within.contains(pixel);
              patched += inPatch;
              const QRgb expected = inPatch ? patch.pixel(pixel - p.at) : source.pixel(pixel);
              ASSERT_EQ(shown.pixel(x, y), expected | 0xff000000u)
                  << x << "," << y << " of " << size.width() << "x" << size.height();
            }
          if (region == QRegion(image.rect())) {
            EXPECT_EQ(patched, image.PatchArea().width() * image.PatchArea().height());
          }
        }
      }
      image.ClearPatch();
      TImage plain;
      plain.SetPicture(picture);
      plain.SetSize(image.width(), image.height());
      EXPECT_EQ(Shown(image, image.rect()), Shown(plain, plain.rect()));
      EXPECT_TRUE(image.PatchArea().isEmpty());
      image.SetPatch(patch, p.at);
      image.SetPicture(picture);  // the next picture replaces the patch
      EXPECT_TRUE(image.Patch().isNull());
    }
  }
}
