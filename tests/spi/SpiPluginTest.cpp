// SPDX-License-Identifier: GPL-3.0-or-later
// Each shipped plug-in, called through its exports: pictures made by the format's own
// encoders decode to the expected pixels; damaged, foreign and oversized files are
// refused with a result code.
#include <gtest/gtest.h>

#include <functional>

#include "FormatFixtures.h"
#include "SpiPlugin.h"
#include "TestFiles.h"

namespace {

// Runs two tests over one table of plug-ins and fixture writers, then a separate test on headers
// with extreme sizes. For each entry `write` makes the file and returns the expected pixels, and
// the plug-in must deliver them from the file and from memory. The same entry then supplies the
// bytes that are cut short for the refusal test. Every test builds its own SpiPlugin and works in
// its own scratch folder.
struct Case {
  const char* name;
  const char* plugin;
  std::function<QImage(const std::string&)> write;
  int tolerance;  // largest sample difference allowed
  // Expected both as the colour depth that Info reports and as the bit count of the decoded DIB: a
  // 16-bit grey PGM is listed with 8, for example.
  int bitCount;
};

const Case kCases[] = {
    {"tiff_rgb8_lzw", "tiff", [](auto& p) { return WriteTiff(p, TiffKind::Rgb8Lzw); }, 0, 24},
    {"tiff_rgb8_aligned", "tiff", [](auto& p) { return WriteTiff(p, TiffKind::Rgb8Aligned); }, 0, 24},
    {"tiff_grey8_aligned", "tiff", [](auto& p) { return WriteTiff(p, TiffKind::Grey8Aligned); }, 0, 8},
    {"tiff_rgba16_alpha_dropped", "tiff", [](auto& p) { return WriteTiff(p, TiffKind::Rgba16); }, 0, 24},
    {"tiff_cmyk", "tiff", [](auto& p) { return WriteTiff(p, TiffKind::Cmyk8); }, 0, 24},
    {"tiff_grey_tiled", "tiff", [](auto& p) { return WriteTiff(p, TiffKind::Grey8Tiled); }, 0, 8},
    {"tiff_float", "tiff", [](auto& p) { return WriteTiff(p, TiffKind::Float32); }, 0, 24},
    {"tiff_palette4", "tiff", [](auto& p) { return WriteTiff(p, TiffKind::Palette4); }, 0, 24},
    {"gif", "gif", [](auto& p) { return WriteGif(p, false); }, 0, 8},
    {"gif_interlaced_offset", "gif", [](auto& p) { return WriteGif(p, true); }, 0, 8},
    {"webp_lossless_alpha", "webp", WriteWebp, 0, 32},
    {"jxl_alpha", "jxl", [](auto& p) { return WriteJxl(p, false); }, 0, 24},
    {"jxl_grey", "jxl", [](auto& p) { return WriteJxl(p, true); }, 0, 8},
    {"heic", "heif", [](auto& p) { return WriteHeif(p, false); }, 0, 24},
    {"avif", "heif", [](auto& p) { return WriteHeif(p, true); }, 0, 24},
    {"ppm", "pnm", WritePpm, 0, 24},
    {"pgm16", "pnm", WritePgm16, 0, 8},
    {"pam_alpha", "pnm", WritePamAlpha, 0, 24},
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the raw bytes
// of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class SpiDecode : public testing::TestWithParam<Case> {
 protected:
  ScratchDir dir;
};

TEST_P(SpiDecode, DecodesToExpectedPixels) {
  const Case& c = GetParam();
  SpiPlugin plugin(c.plugin);
  const std::string path = dir.File(std::string(c.name) + ".picture");  // the name says nothing
  const QImage expected = c.write(path);

  EXPECT_TRUE(plugin.Accepts(path));
  PictureInfo info;
  // Stops the test on failure, since the fields read next would only hold the zeros set by Info.
  ASSERT_EQ(plugin.Info(path, info), SPI_SUCCESS);
  EXPECT_EQ(info.width, expected.width());
  EXPECT_EQ(info.height, expected.height());
  EXPECT_EQ(info.colorDepth, c.bitCount);

  QImage picture;
  int bitCount = 0;
  ASSERT_EQ(plugin.Decode(path, picture, &bitCount), SPI_SUCCESS);
  EXPECT_EQ(bitCount, c.bitCount);
  EXPECT_LE(MaxDifference(picture, expected), c.tolerance);

  QImage fromMemory;
  ASSERT_EQ(plugin.DecodeMemory(ReadBytes(path), fromMemory), SPI_SUCCESS);
  // Compared with the picture decoded from the file, not with the expected one, so the two routes
  // must agree exactly even where an entry allows a tolerance.
  EXPECT_EQ(fromMemory, picture);
  EXPECT_EQ(plugin.DecodeAborted(path), SPI_ABORTED);
}

TEST_P(SpiDecode, RefusesDamagedAndForeignFiles) {
  const Case& c = GetParam();
  SpiPlugin plugin(c.plugin);
  const std::string path = dir.File("whole");
  // The returned picture is not needed; only the file's bytes are.
  c.write(path);
  const std::vector<uint8_t> bytes = ReadBytes(path);

  // Cut in the pixels, in the header, and down to nothing.
  for (size_t keep : {bytes.size() * 2 / 3, bytes.size() / 2, size_t{12}, size_t{0}}) {
    // A file of 900 bytes is cut to 600, 450, 12 and 0 bytes; the trace tells which length failed.
    SCOPED_TRACE(keep);
    const std::string cut = dir.File("cut");
    WriteBytes(cut, std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(keep)));
    QImage picture;
    EXPECT_NE(plugin.Decode(cut, picture), SPI_SUCCESS);
    // Accepts is checked for the empty file only. The longer cuts keep the start of the file, by
    // which a plug-in may still recognise its format, so there only Decode has to refuse.
    if (keep == 0) {
      EXPECT_FALSE(plugin.Accepts(cut));
    }
  }

  // Another format (a PNG, which no plug-in reads), under this format's name.
  const std::string foreign = SaveImage(ReferencePicture(), dir.File("foreign.tif"), "PNG");
  EXPECT_FALSE(plugin.Accepts(foreign));
  PictureInfo info;
  EXPECT_NE(plugin.Info(foreign, info), SPI_SUCCESS);
  QImage picture;
  EXPECT_NE(plugin.Decode(foreign, picture), SPI_SUCCESS);
  // A path that does not exist must also come back as a result code. Accepts is not asked here,
  // because the helper itself throws when it cannot open the file.
  EXPECT_NE(plugin.Decode(dir.File("missing"), picture), SPI_SUCCESS);
}

// The table's names become part of the test names, so they must be unique and consist of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Formats, SpiDecode, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Headers that claim more pixels than may be decoded are refused before any allocation
// for them (the files hold a few bytes of pixels at most).
TEST(SpiLimits, RefusesOversizedPictures) {
  ScratchDir dir;
  struct Oversized {
    const char* plugin;
    std::string bytes;
  };
  auto gifScreen = [](unsigned w, unsigned h) {
    std::string s = "GIF89a";
    // Width and height are stored low byte first: 70000 would not fit these two bytes, and 65535
    // becomes FF FF.
    s += {char(w & 255), char(w >> 8), char(h & 255), char(h >> 8), char(0), char(0), char(0)};
    // The data contains zero bytes, so its length is taken from the array, less the terminator
    // that the literal adds; building the string from the pointer alone would stop at the first
    // zero.
    static const char frame[] = ",\0\0\0\0\x01\0\x01\0\0\x02\x02\x44\x01\0;";  // one 1x1 frame
    return s + std::string(frame, sizeof frame - 1);
  };
  // The entries are extreme in different ways: 70000 x 2 has one long side but only 140,000
  // pixels, 20000 x 20000 makes 400 million pixels, and the P7 header asks for 900,000 samples per
  // pixel in a 2 x 2 picture.
  const Oversized cases[] = {
      {"pnm", "P6\n70000 2\n255\n" + std::string(12, '\x7f')},
      {"pnm", "P6\n20000 20000\n255\n" + std::string(12, '\x7f')},
      {"pnm", "P7\nWIDTH 2\nHEIGHT 2\nDEPTH 900000\nMAXVAL 255\nENDHDR\n" + std::string(12, '\x7f')},
      {"gif", gifScreen(65535, 65535)},
  };
  for (const Oversized& c : cases) {
    SCOPED_TRACE(c.bytes.substr(0, 20));
    SpiPlugin plugin(c.plugin);
    const std::string path = dir.File("big");
    WriteBytes(path, std::vector<uint8_t>(c.bytes.begin(), c.bytes.end()));
    // The format itself must be recognised, which shows that the refusals below do not come from
    // an unknown signature.
    EXPECT_TRUE(plugin.Accepts(path));
    PictureInfo info;
    EXPECT_NE(plugin.Info(path, info), SPI_SUCCESS);
    QImage picture;
    EXPECT_NE(plugin.Decode(path, picture), SPI_SUCCESS);
  }
  SpiPlugin tiff("tiff");
  // Covers a long side, a large area and an empty width. The first element spells out the pair
  // type, which the bare braces after it then take.
  for (auto [w, h] : {std::pair<uint32_t, uint32_t>{70000, 1}, {20000, 20000}, {0, 5}}) {
    const std::string path = dir.File("big.tif");
    WriteTiffHeader(path, w, h);
    QImage picture;
    EXPECT_NE(tiff.Decode(path, picture), SPI_SUCCESS) << w << "x" << h;
  }
}

}  // namespace
