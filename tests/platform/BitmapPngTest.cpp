// SPDX-License-Identifier: GPL-3.0-or-later
// Bitmap files and the PNG reader, on pictures made for each case.
#include <gtest/gtest.h>
#include <zlib.h>

#include "Bitmap.h"
#include "Exceptions.h"
#include "JpegCodec.h"
#include "Png.h"
#include "TestFiles.h"

namespace {
// Checks bitmap and PNG loading through files in scratch folders or bytes in memory: good pictures
// must come back with their pixels, bad input must raise the exception type that fits it. The
// helpers assemble a PNG chunk by chunk, so that its header can claim a size its data do not have.
// In a chunk the length counts the data alone while the CRC covers type and data, and both are
// stored with the high byte first.
void PutChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  const uint32_t length = static_cast<uint32_t>(data.size());
  for (int shift : {24, 16, 8, 0}) out.push_back(static_cast<uint8_t>(length >> shift));
  std::vector<uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  const uint32_t crc = static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size())));
  for (int shift : {24, 16, 8, 0}) out.push_back(static_cast<uint8_t>(crc >> shift));
}

// A PNG whose header claims this size, with a little pixel data.
std::vector<uint8_t> PngHeaderOnly(uint32_t width, uint32_t height) {
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> ihdr;
  // Width precedes height, each as four bytes with the high one first: 60000 is 00 00 EA 60.
  for (uint32_t v : {width, height})
    for (int shift : {24, 16, 8, 0}) ihdr.push_back(static_cast<uint8_t>(v >> shift));
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8-bit RGB
  PutChunk(png, "IHDR", ihdr);
  PutChunk(png, "IDAT", {0x78, 0x9C, 0x63, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01});
  PutChunk(png, "IEND", {});
  return png;
}

bool SamePixels(const QImage& a, const QImage& b) {
  // One common format makes this a comparison of colours, so palette indexes and channel order do
  // not matter.
  return a.convertToFormat(QImage::Format_RGB32) == b.convertToFormat(QImage::Format_RGB32);
}
}  // namespace

TEST(Bitmap, RoundTripsColourAndPaletteWithRowPadding) {
  ScratchDir dir;
  QImage grey(7, 3, QImage::Format_Indexed8);
  QList<QRgb> table;
  for (int i = 0; i < 5; ++i) table.push_back(qRgb(i * 50, i * 50, i * 50));
  grey.setColorTable(table);
  // The remainder keeps each index within the five palette entries. A row of 7 indexes takes 7
  // bytes and 1 of padding; in 24-bit colour 7 pixels take 21 bytes and 3 of padding.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 7; ++x) grey.setPixel(x, y, (x + y) % 5);

  for (const QImage& source : {MakeTestImage(7, 3), MakeTestImage(1, 5), grey}) {
    TBitmap original(source);
    original.SaveToFile(dir.File("x.bmp"));
    TBitmap loaded;
    loaded.LoadFromFile(dir.File("x.bmp"));
    // Equal pixels alone would not show that a palette picture had come back as plain colour.
    EXPECT_EQ(loaded.Image().format(), source.format());
    EXPECT_TRUE(SamePixels(loaded.Image(), source));
  }
}

TEST(Bitmap, RefusesWhatIsNotABitmapAndKeepsItsPicture) {
  ScratchDir dir;
  TBitmap bitmap(MakeTestImage(4, 4));
  const auto jpeg = jpegcodec::Encode(MakeTestImage(8, 8), 90);
  WriteBytes(dir.File("photo.bmp"), jpeg);
  EXPECT_THROW(bitmap.LoadFromFile(dir.File("photo.bmp")), EInvalidGraphic);
  // The check above has already shown that this load throws, so here only the message is of
  // interest.
  try {
    bitmap.LoadFromFile(dir.File("photo.bmp"));
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "ﾋﾞｯﾄﾏｯﾌﾟｲﾒｰｼﾞが不正です");
  }
  EXPECT_THROW(bitmap.LoadFromFile(dir.File("missing.bmp")), EFOpenError);
  // Still the width from before the two failed loads.
  EXPECT_EQ(bitmap.Width(), 4);

  // A header that claims 60000 × 60000 pixels.
  TBitmap(MakeTestImage(2, 2)).SaveToFile(dir.File("huge.bmp"));
  auto bytes = ReadBytes(dir.File("huge.bmp"));
  // Width and height lie at these offsets of a BMP file, low byte first: 60 EA 00 00 is 0xEA60, or
  // 60000. The file keeps its few bytes of pixels, and the expected exception differs from the one
  // for a malformed file.
  for (int offset : {18, 22}) {
    bytes[offset] = 0x60, bytes[offset + 1] = 0xEA, bytes[offset + 2] = 0, bytes[offset + 3] = 0;
  }
  WriteBytes(dir.File("huge.bmp"), bytes);
  EXPECT_THROW(bitmap.LoadFromFile(dir.File("huge.bmp")), EPictureTooLarge);
}

// Rows move in batches of system calls: more rows than one call takes, each with
// padding, must come back whole; a file cut anywhere in its rows is refused.
TEST(Bitmap, TallPictureRoundTripsAndACutOneIsRefused) {
  ScratchDir dir;
  const QImage tall = MakeTestImage(3, 2500);  // 9 bytes a row, 3 of padding
  TBitmap(tall).SaveToFile(dir.File("tall.bmp"));
  TBitmap back;
  back.LoadFromFile(dir.File("tall.bmp"));
  EXPECT_EQ(back.Image(), tall.convertToFormat(QImage::Format_BGR888));
  const auto bytes = ReadBytes(dir.File("tall.bmp"));
  // The cuts take one byte, the last row's 3 bytes of padding, and half the file. The second
  // leaves all the pixels in place and must be refused all the same.
  for (size_t cut : {bytes.size() - 1, bytes.size() - 3, bytes.size() / 2}) {
    WriteBytes(dir.File("cut.bmp"), std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(cut)));
    EXPECT_THROW(back.LoadFromFile(dir.File("cut.bmp")), EInvalidGraphic) << cut;
    // The picture loaded before the cut files has to survive each refusal.
    EXPECT_EQ(back.Height(), 2500);
  }
  // A device that takes nothing: the failed write is reported.
  EXPECT_THROW(TBitmap(tall).SaveToFile("/dev/full"), EFCreateError);
}

TEST(Bitmap, UnwritableTargetRaisesCreateError) {
  try {
    TBitmap(MakeTestImage(2, 2)).SaveToFile("/nonexistent-folder/x.bmp");
    // Reached only if nothing was thrown; an exception of another type passes the catch and fails
    // the test by itself.
    ADD_FAILURE();
  } catch (const EFCreateError& e) {
    EXPECT_EQ(e.Message(), "ﾌｧｲﾙ /nonexistent-folder/x.bmp を作成できません");
  }
}

TEST(Png, ColourIsKeptAndTransparencyHeldApart) {
  ScratchDir dir;
  // ARGB32 is not premultiplied, so a pixel with alpha 0 can still hold a colour. A reader that
  // went through a premultiplied format would turn pixel (1, 1) black.
  QImage rgba(3, 2, QImage::Format_ARGB32);
  rgba.fill(qRgba(200, 10, 30, 255));
  rgba.setPixel(1, 1, qRgba(5, 150, 250, 0));  // fully transparent, colour kept
  rgba.setPixel(2, 1, qRgba(5, 150, 250, 77));
  SaveImage(rgba, dir.File("a.png"), "PNG");
  TGLDPNG png;
  png.LoadFromFile(dir.File("a.png"));
  ASSERT_EQ(png.Image().format(), QImage::Format_BGR888);
  EXPECT_EQ(png.Image().pixel(0, 0), qRgb(200, 10, 30));
  EXPECT_EQ(png.Image().pixel(1, 1), qRgb(5, 150, 250));
  ASSERT_EQ(png.Alpha().format(), QImage::Format_Alpha8);
  // Alpha8 has one byte a pixel, so the index into the row is x itself.
  EXPECT_EQ(png.Alpha().constScanLine(1)[1], 0);
  EXPECT_EQ(png.Alpha().constScanLine(1)[2], 77);
  EXPECT_EQ(png.Alpha().constScanLine(0)[0], 255);
  // An alpha channel that is opaque everywhere holds nothing.
  rgba.fill(qRgba(1, 2, 3, 255));
  SaveImage(rgba, dir.File("b.png"), "PNG");
  // The same object still holds the alpha of a.png, so this also shows that a new load drops the
  // old one.
  png.LoadFromFile(dir.File("b.png"));
  EXPECT_TRUE(png.Alpha().isNull());
}

TEST(Png, BadInputGivesACleanError) {
  ScratchDir dir;
  SaveImage(MakeTestImage(32, 32), dir.File("good.png"), "PNG");
  auto bytes = ReadBytes(dir.File("good.png"));
  const std::vector<std::pair<std::string, std::vector<uint8_t>>> cases = {
      {"empty", {}},
      {"truncated", std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() / 2))},
      {"not a png", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}},
  };
  for (const auto& [name, input] : cases) {
    // The empty case passes size 0 with a pointer that may be null.
    EXPECT_THROW(DecodePng(input.data(), input.size()), EInvalidGraphic) << name;
  }
  // As 8-bit RGB this size would need 60000 × 60000 × 3 bytes, about 10.8 GB, from a file of well
  // under a hundred.
  const auto huge = PngHeaderOnly(60000, 60000);
  EXPECT_THROW(DecodePng(huge.data(), huge.size()), EPictureTooLarge);
  TGLDPNG png;
  EXPECT_THROW(png.LoadFromFile(dir.File("missing.png")), EFOpenError);
}
