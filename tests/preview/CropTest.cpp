// SPDX-License-Identifier: GPL-3.0-or-later
// A crop previewed alone shows what the whole picture's JPEG shows there, for both
// encoders, every subsampling, odd picture sizes and crops on the picture's edges; and an encode or
// decode stops when its watch is cancelled.
#include <gtest/gtest.h>

#include <QImage>
#include <atomic>
#include <cstring>
#include <random>
#include <thread>

#include "JpegCodec.h"
#include "JpegCrop.h"

using jpegcodec::Subsampling;

namespace {
// Noise on gradients: every crop edge that the decoder sees differently shows.
QImage Noisy(int width, int height, unsigned seed) {
  std::mt19937 random(seed);
  QImage image(width, height, QImage::Format_BGR888);
  for (int y = 0; y < height; ++y) {
    uchar* row = image.scanLine(y);
    for (int x = 0; x < width; ++x) {
      const unsigned noise = random();
      row[3 * x] = static_cast<uchar>(x * 3 + (noise & 63));
      row[3 * x + 1] = static_cast<uchar>(y * 5 + ((noise >> 8) & 31));
      row[3 * x + 2] = static_cast<uchar>((x + y) * 2 + ((noise >> 16) & 127));
    }
  }
  return image;
}

struct Case {
  const char* name;
  Subsampling subsampling;
  bool progressive;
  jpegcodec::Encoder encoder = jpegcodec::Encoder::Standard;
  int chromaOffset = 0;
};
const Case kCases[] = {
    {"4:2:0", Subsampling::S420, false},
    {"4:2:2", Subsampling::S422, false},
    {"4:4:4", Subsampling::S444, false},
    {"4:2:0 progressive", Subsampling::S420, true},
    // The compact encoder's blocks depend on their neighbours' pixels.
    {"compact 4:2:0", Subsampling::S420, false, jpegcodec::Encoder::Compact},
    {"compact 4:2:2 chroma -20", Subsampling::S422, false, jpegcodec::Encoder::Compact, -20},
    {"compact 4:4:4", Subsampling::S444, false, jpegcodec::Encoder::Compact},
    {"compact 4:2:0 progressive chroma +15", Subsampling::S420, true, jpegcodec::Encoder::Compact, 15},
};
}  // namespace

TEST(Crop, DecodesToTheWholePicturesPixelsInTheWantedPart) {
  const QSize sizes[] = {{77, 53}, {40, 33}, {16, 16}, {9, 131}, {150, 97}};
  for (const Case& c : kCases) {
    jpegcodec::Options options;
    options.quality = 75;
    options.subsampling = c.subsampling;
    options.progressive = c.progressive;
    options.encoder = c.encoder;
    options.chromaOffset = c.chromaOffset;
    for (const QSize& size : sizes) {
      const QImage noisy = Noisy(size.width(), size.height(), size.width() * 7 + size.height());
      // The two formats the program keeps: colour, and a palette (a grey JPEG's load).
      for (const QImage& picture : {noisy, noisy.convertToFormat(QImage::Format_Indexed8)}) {
        const auto bytes = jpegcodec::Encode(picture, options);
        const QImage whole = jpegcodec::Decode(bytes.data(), bytes.size());
        const int w = size.width(), h = size.height();
        const QRect wanted[] = {
            {w / 3, h / 3, w / 3, h / 3},  // inside
            {0, 0, w / 2 + 1, h / 2 + 1},  // top left corner
            {w / 2, h / 2, w, h},          // over the bottom right corner, clipped
            {w - 1, 0, 1, h},              // the last column
            {17, h - 1, 1, 1},             // one pixel on the last row
            {0, 0, w, h},                  // all of it
        };
        for (const QRect& rect : wanted) {
          const jpegcodec::Crop crop = jpegcodec::PlanCrop(rect, size, c.subsampling);
          const QRect clipped = rect.intersected(QRect(0, 0, w, h));
          const std::string where = std::string(c.name) + " " + std::to_string(w) + "x" + std::to_string(h) +
                                    " at " + std::to_string(rect.x()) + "," + std::to_string(rect.y());
          if (clipped.isEmpty()) {
            EXPECT_TRUE(crop.source.isEmpty()) << where;
            continue;
          }
          EXPECT_TRUE(crop.exact.contains(clipped)) << where;
          EXPECT_TRUE(crop.source.contains(crop.exact)) << where;
          const QImage part = jpegcodec::PreviewCrop(picture, crop, options);
          ASSERT_EQ(part.size(), crop.source.size()) << where;
          EXPECT_EQ(part.copy(crop.exact.translated(-crop.source.topLeft())), whole.copy(crop.exact))
              << where << " format " << picture.format();
        }
      }
    }
  }
}

// The compact crop keeps its region's analysis for the next slider step: a step to
// another quality, and a picture painted over in place, still show the whole encode.
TEST(Crop, CompactStepsShowTheWholeEncodeAfterQualityAndPixelsChange) {
  QImage picture = Noisy(150, 97, 5);
  const jpegcodec::Crop crop = jpegcodec::PlanCrop({40, 30, 60, 40}, picture.size(), Subsampling::S420);
  const QRect exact = crop.exact.translated(-crop.source.topLeft());
  auto check = [&](int quality, const char* step) {
    jpegcodec::Options options;
    options.encoder = jpegcodec::Encoder::Compact;
    options.quality = quality;
    const auto bytes = jpegcodec::Encode(picture, options);
    const QImage whole = jpegcodec::Decode(bytes.data(), bytes.size());
    EXPECT_EQ(jpegcodec::PreviewCrop(picture, crop, options).copy(exact), whole.copy(crop.exact)) << step;
  };
  check(75, "first step");
  check(30, "another quality");
  for (int y = 0; y < picture.height(); ++y) std::memset(picture.scanLine(y) + 3 * 50, 200, 3 * 30);
  check(30, "pixels painted over");
}

TEST(Crop, StartsOnTheBlockGridWithOneBlockOfMarginInside) {
  struct Plan {
    Subsampling subsampling;
    QRect wanted;
    QRect source, exact;
  };
  const QSize picture(100, 70);
  const Plan plans[] = {
      {Subsampling::S420, {20, 20, 10, 10}, {0, 0, 48, 48}, {16, 16, 16, 16}},
      {Subsampling::S420, {40, 40, 100, 100}, {16, 16, 84, 54}, {32, 32, 68, 38}},
      {Subsampling::S422, {33, 9, 1, 1}, {16, 0, 48, 24}, {32, 8, 16, 8}},
      {Subsampling::S444, {33, 9, 1, 1}, {24, 0, 24, 24}, {32, 8, 8, 8}},
      {Subsampling::S420, {-5, 200, 10, 10}, {}, {}},
  };
  for (const Plan& p : plans) {
    const jpegcodec::Crop crop = jpegcodec::PlanCrop(p.wanted, picture, p.subsampling);
    EXPECT_EQ(crop.source, p.source) << p.wanted.x() << "," << p.wanted.y();
    EXPECT_EQ(crop.exact, p.exact) << p.wanted.x() << "," << p.wanted.y();
  }
}

TEST(Watch, ACancelledEncodeOrDecodeThrowsAndCountsItsRows) {
  const QImage picture = Noisy(64, 48, 1);
  jpegcodec::Watch watch;
  const auto bytes = jpegcodec::Encode(picture, jpegcodec::Options(), &watch);
  EXPECT_EQ(jpegcodec::Decode(bytes.data(), bytes.size(), &watch).size(), picture.size());
  EXPECT_EQ(watch.rows.load(), 2 * 48);

  watch.cancel = true;
  EXPECT_THROW(jpegcodec::Encode(picture, jpegcodec::Options(), &watch), jpegcodec::Cancelled);
  EXPECT_THROW(jpegcodec::Decode(bytes.data(), bytes.size(), &watch), jpegcodec::Cancelled);
}

// Cancelled halfway, after the output grew past its first buffer: the encode frees
// what it wrote, once (the sanitized build catches a double free or a leak).
TEST(Watch, AnEncodeCancelledHalfwayReleasesItsOutput) {
  const QImage picture = Noisy(512, 6000, 2);
  bool cancelledHalfway = false;
  for (int attempt = 0; attempt < 5 && !cancelledHalfway; ++attempt) {
    jpegcodec::Watch watch;
    std::thread canceller([&] {
      while (watch.rows.load() < 1000) std::this_thread::yield();
      watch.cancel = true;
    });
    try {
      jpegcodec::Encode(picture, jpegcodec::Options(), &watch);
    } catch (const jpegcodec::Cancelled&) {
      cancelledHalfway = true;
    }
    watch.rows = 1000;  // lets the canceller end if the encode finished first
    canceller.join();
  }
  EXPECT_TRUE(cancelledHalfway);
}
