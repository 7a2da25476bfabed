// SPDX-License-Identifier: GPL-3.0-or-later
// The JPEG codec: byte-exact encoding, the decoder's settings and its errors.
#include <gtest/gtest.h>

#include <QStandardPaths>

#include "Exceptions.h"
#include "Files.h"
#include "JpegCodec.h"
#include "ReferenceTools.h"
#include "TestFiles.h"

namespace {
// Gives a well-formed stream that the tests below then cut, patch or pad.
std::vector<uint8_t> EncodeBytes(int width, int height, int quality) {
  return jpegcodec::Encode(MakeTestImage(width, height), quality);
}
}  // namespace

TEST(Jpeg, EncoderMatchesReferenceBaselineEncoderByteForByte) {
  // A missing tool counts as a failure, not a skip: without it nothing would have been compared.
  if (QStandardPaths::findExecutable("cjpeg").isEmpty()) GTEST_FAIL() << "cjpeg (libjpeg-turbo-progs) is missing";
  ScratchDir dir;
  // 35 and 39 are not multiples of 8, so the last blocks of each row and column are only partly
  // covered by the picture. At 1x1 a single pixel has to fill whole blocks.
  const std::pair<int, int> sizes[] = {{64, 48}, {35, 39}, {1, 1}};
  for (auto [w, h] : sizes) {
    const QImage image = MakeTestImage(w, h);
    const std::string ppm = WritePpm(image, dir.File("in.ppm"));
    for (int quality : {1, 37, 75, 90, 100}) {
      // The baseline switch keeps quantisation values within 8 bits. That matters at quality 1,
      // where scaling would push them above 255 and the two encoders could only agree if both
      // clamp.
      const auto expected = Cjpeg({"-baseline", "-quality", std::to_string(quality)}, ppm);
      EXPECT_EQ(jpegcodec::Encode(image, quality), expected) << w << "x" << h << " q" << quality;
    }
  }
}

TEST(Jpeg, IndexedPicturesAreEncodedAsTheirColours) {
  QImage indexed(16, 8, QImage::Format_Indexed8);
  indexed.setColorTable({qRgb(10, 200, 30), qRgb(250, 0, 128)});
  // Draws a checkerboard of 4x4 squares: (4, 0) gets index 1 and (4, 4) gets (1 + 1) % 2 = 0.
  // Every pixel is set, since a new QImage starts with undefined contents.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) indexed.setPixel(x, y, (x / 4 + y / 4) % 2);
  // The right side holds the same colours written out per pixel. Encoding the raw indices 0 and 1
  // as brightness would give a nearly black picture and differ.
  EXPECT_EQ(jpegcodec::Encode(indexed, 80),
            jpegcodec::Encode(indexed.convertToFormat(QImage::Format_BGR888), 80));
}

TEST(Jpeg, EmptyPictureEncodesToNothing) {
  EXPECT_TRUE(jpegcodec::Encode(QImage(), 90).empty());
}

TEST(Jpeg, ColourRoundTripKeepsChannelOrder) {
  QImage image(40, 30, QImage::Format_BGR888);
  // The channels lie far apart, so an exchange of red and blue would put 200 where 10 is expected,
  // well outside the tolerance.
  image.fill(QColor(200, 100, 10));
  const auto bytes = jpegcodec::Encode(image, 100);
  const QImage decoded = jpegcodec::Decode(bytes.data(), bytes.size());
  // Format and size are asserted first because the raw access below counts three bytes per pixel
  // and needs row 15 and column 20 to exist.
  ASSERT_EQ(decoded.format(), QImage::Format_BGR888);
  ASSERT_EQ(decoded.size(), image.size());
  const uchar* pixel = decoded.constScanLine(15) + 3 * 20;  // blue, green, red
  // Even at quality 100, colour conversion and rounding may move a channel slightly, hence a
  // margin of 3.
  EXPECT_NEAR(pixel[0], 10, 3);
  EXPECT_NEAR(pixel[1], 100, 3);
  EXPECT_NEAR(pixel[2], 200, 3);
}

TEST(Jpeg, GreyscaleDecodesToAtMost236GreyLevels) {
  ScratchDir dir;
  const std::string ppm = WritePpm(MakeTestImage(64, 64), dir.File("in.ppm"));
  const auto grey = Cjpeg({"-grayscale", "-quality", "90"}, ppm);
  ASSERT_FALSE(grey.empty()) << "cjpeg is missing";
  const QImage decoded = jpegcodec::Decode(grey.data(), grey.size());
  ASSERT_EQ(decoded.format(), QImage::Format_Indexed8);
  EXPECT_LE(decoded.colorCount(), 236);
  // The lower bound keeps a decoder that flattens the picture to a few shades from passing.
  EXPECT_GT(decoded.colorCount(), 100);
  for (QRgb c : decoded.colorTable()) EXPECT_TRUE(qRed(c) == qGreen(c) && qGreen(c) == qBlue(c));
}

TEST(Jpeg, DamagedStreamsLoadWithTheirDamageNamed) {
  using jpegcodec::Damage;
  const auto whole = EncodeBytes(64, 64, 90);
  // Finds where the compressed data is announced, by the first FF DA pair. Without one it returns
  // the full length, which makes the assertion below fail before any edit is tried.
  const size_t scan = [&] {
    for (size_t i = 0; i + 1 < whole.size(); ++i)
      if (whole[i] == 0xFF && whole[i + 1] == 0xDA) return i;
    return whole.size();
  }();
  // The edits at scan + 100 and scan + 101 must stay inside the vector and fall among the
  // compressed data.
  ASSERT_LT(scan + 200, whole.size());
  auto cut = whole;
  cut.resize(whole.size() / 2);
  auto withoutEnd = whole;  // the end marker missing: the data ends early all the same
  // Drops exactly the two bytes FF D9 that close a JPEG stream.
  withoutEnd.resize(whole.size() - 2);
  auto garbled = whole;  // a restart marker where none belongs
  garbled[scan + 100] = 0xFF, garbled[scan + 101] = 0xD3;
  auto padded = whole;  // bytes between markers, as cameras write them
  // The bytes go in front of the FF of the scan marker, so they sit between two segments and leave
  // the contents of both whole.
  padded.insert(padded.begin() + static_cast<long>(scan), {0x00, 0x00, 0x00});
  const std::pair<std::vector<uint8_t>, Damage> cases[] = {
      {whole, Damage::None},       {cut, Damage::EndsEarly}, {withoutEnd, Damage::EndsEarly},
      {garbled, Damage::Corrupt},  {padded, Damage::None},
  };
  for (const auto& [bytes, expected] : cases) {
    // Starts at a value that most cases do not expect, so a decoder that never reports anything is
    // caught by them.
    Damage damage = Damage::Corrupt;
    QImage decoded;
    ASSERT_NO_THROW(decoded = jpegcodec::Decode(bytes.data(), bytes.size(), nullptr, &damage));
    // Damage costs picture content but not the size: even the stream cut in half gives a full
    // 64x64 image.
    EXPECT_EQ(decoded.size(), QSize(64, 64));
    EXPECT_EQ(damage, expected) << bytes.size() << " bytes";
  }
}

TEST(Jpeg, DamagedAndEmptyInputRaiseJpegError) {
  const std::vector<std::vector<uint8_t>> inputs = {
      {},                                   // empty from the start
      {0xFF, 0xD8},                         // nothing after the start marker
      {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0},  // not a JPEG
  };
  for (const auto& input : inputs) {
    // Caught by hand because the text and code of the error are checked too. An exception of
    // another type leaves the loop and fails the test.
    try {
      jpegcodec::Decode(input.data(), input.size());
      ADD_FAILURE() << "no error for " << input.size() << " bytes";
    } catch (const EJPEG& e) {
      EXPECT_EQ(std::string(e.what()), "JPEG error #" + std::to_string(e.Code()));
      EXPECT_GT(e.Code(), 0);
    }
  }
}

TEST(Jpeg, HugeDimensionsAreRefusedBeforeAllocating) {
  auto bytes = EncodeBytes(16, 16, 90);
  // Rewrite the frame header (SOF0: FF C0, length, precision, height, width).
  for (size_t i = 0; i + 8 < bytes.size(); ++i) {
    // Counted from the FF, the height is at offsets 5 and 6 and the width at 7 and 8, high byte
    // first: 0xEA60 is 60000. The loop bound of i + 8 keeps these writes inside the vector.
    if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0) {
      bytes[i + 5] = 0xEA, bytes[i + 6] = 0x60;  // 60000
      bytes[i + 7] = 0xEA, bytes[i + 8] = 0x60;
      break;
    }
  }
  // Only the header claims 60000x60000; the compressed data still belongs to a 16x16 picture.
  EXPECT_THROW(jpegcodec::Decode(bytes.data(), bytes.size()), EPictureTooLarge);
}

// Within the limits, but every block costs a bit: 4096 × 4096 in a few hundred bytes
// claims 393,216 blocks that 49,152 bytes would be needed for.
TEST(Jpeg, MoreBlocksThanTheBytesCouldHoldAreRefusedBeforeAllocating) {
  auto bytes = EncodeBytes(16, 16, 90);
  for (size_t i = 0; i + 8 < bytes.size(); ++i) {
    if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0) {
      // 0x1000 is 4096, or 512 blocks a side. That makes 262,144 blocks of brightness, and two
      // colour planes of half the width and height add 65,536 each: 393,216 blocks, at one bit
      // each 49,152 bytes.
      bytes[i + 5] = 0x10, bytes[i + 6] = 0x00;
      bytes[i + 7] = 0x10, bytes[i + 8] = 0x00;
      break;
    }
  }
  try {
    jpegcodec::Decode(bytes.data(), bytes.size());
    ADD_FAILURE() << "decoded";
  } catch (const EPictureTooLarge& e) {
    // The error must carry the claimed size, not the 16x16 that was encoded.
    EXPECT_EQ(e.Width(), 4096);
    EXPECT_EQ(e.Height(), 4096);
  }
}
