// SPDX-License-Identifier: GPL-3.0-or-later
// The native readers hand the picture's colour space along with its pixels, which stay
// as they are: PNG colour chunks, a JPEG's ICC profile, a camera's Adobe RGB mark.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>

#include <QColorSpace>

#include <lcms2.h>

#include "ColourFixtures.h"
#include "ReadPicture.h"
#include "Rsub.h"
#include "TestFiles.h"

namespace {

using colourtest::AdobeChrmChunk;
using colourtest::Be32s;
using colourtest::PngChunk;
using colourtest::WritePngWithChunks;

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Shell(const std::string& command) {
  if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

// The test picture tagged with Display P3, in the file's format (by its extension).
void WriteTaggedWithP3(const std::string& path) {
  const std::string icc = path + ".icc";
  WriteBytes(icc, colourtest::DisplayP3Profile());
  SaveImage(MakeTestImage(7, 5), path + ".plain.png", "PNG");
  Shell("convert '" + path + ".plain.png' -profile '" + icc + "' '" + path + "'");
}

// A JPEG whose EXIF says ColorSpace uncalibrated, interoperability index R03.
void WriteJpegMarkedAdobeRgb(const std::string& path) {
  SaveImage(MakeTestImage(7, 5), path, "JPEG");
  std::vector<uint8_t> jpeg = ReadAll(path);
  // Little-endian TIFF: IFD0 with the EXIF IFD's offset; the EXIF IFD with ColorSpace
  // and the interoperability IFD's offset; that IFD with its index.
  const std::vector<uint8_t> tiff = {
      'I', 'I', 42, 0, 8, 0, 0, 0,                                 // header, IFD0 at 8
      1, 0, 0x69, 0x87, 4, 0, 1, 0, 0, 0, 26, 0, 0, 0, 0, 0, 0, 0,  // ExifIFD at 26
      2, 0, 0x01, 0xA0, 3, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0, 0,        // ColorSpace 0xFFFF
      0x05, 0xA0, 4, 0, 1, 0, 0, 0, 56, 0, 0, 0, 0, 0, 0, 0,       // InteropIFD at 56
      1, 0, 0x01, 0, 2, 0, 4, 0, 0, 0, 'R', '0', '3', 0, 0, 0, 0, 0};
  std::vector<uint8_t> app1 = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
  app1.insert(app1.end(), tiff.begin(), tiff.end());
  app1[2] = static_cast<uint8_t>((app1.size() - 2) >> 8);
  app1[3] = static_cast<uint8_t>(app1.size() - 2);
  jpeg.insert(jpeg.begin() + 2, app1.begin(), app1.end());
  WriteBytes(path, jpeg);
}

struct Case {
  const char* file;
  std::function<void(const std::string&)> write;
  std::string name;
  colour::Origin origin;
};

TEST(ReadColour, NativeReadersHandTheColourSpaceAlong) {
  const auto chrm = AdobeChrmChunk();
  const Case cases[] = {
      {"plain.png", [](auto& p) { WritePngWithChunks(p, {}); }, "sRGB", colour::Origin::Untagged},
      {"iccp.png", WriteTaggedWithP3, "Display P3", colour::Origin::Profile},
      {"cicp.png", [](auto& p) { WritePngWithChunks(p, {PngChunk("cICP", {12, 13, 0, 1})}); }, "Display P3",
       colour::Origin::Cicp},
      {"gama-chrm.png", [&](auto& p) { WritePngWithChunks(p, {PngChunk("gAMA", Be32s({55556})), chrm}); },
       "gamma 1.8, own primaries", colour::Origin::GammaChunks},
      // As encoders write it: sRGB with the gAMA and cHRM that match it.
      {"srgb.png",
       [](auto& p) {
         WritePngWithChunks(p, {PngChunk("sRGB", {0}), PngChunk("gAMA", Be32s({45455})),
                                PngChunk("cHRM", Be32s({31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000}))});
       },
       "sRGB", colour::Origin::SrgbChunk},
      {"icc.jpg", WriteTaggedWithP3, "Display P3", colour::Origin::Profile},
      {"r03.jpg", WriteJpegMarkedAdobeRgb, "Adobe RGB (1998)", colour::Origin::ExifAdobeRgb},
      {"plain.jpg", [](auto& p) { SaveImage(MakeTestImage(7, 5), p, "JPEG"); }, "sRGB", colour::Origin::Untagged},
  };
  ScratchDir files;
  TSpiload noPlugins;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = files.File(c.file);
    c.write(path);
    PictureFile picture;
    ASSERT_TRUE(ReadPictureFile(path, noPlugins, picture));
    EXPECT_EQ(picture.colour.Name(), c.name);
    EXPECT_EQ(picture.colour.GetOrigin(), c.origin);
    // The pixels are the file's own: no conversion happens while reading.
    QImage plain = QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_BGR888);
    plain.setColorSpace(QColorSpace());
    EXPECT_EQ(picture.bitmap.Image().convertToFormat(QImage::Format_BGR888), plain);
  }
}

// A CMYK JPEG shows its inks through its profile, and then counts as sRGB; without a
// profile, the plain formula stays.
TEST(ReadColour, CmykJpegWithAProfileIsConvertedThroughIt) {
  ScratchDir files;
  QImage cyan(16, 16, QImage::Format_RGB32);
  cyan.fill(qRgb(0, 255, 255));
  const std::string png = SaveImage(cyan, files.File("cyan.png"), "PNG");
  WriteBytes(files.File("cmyk.icc"), colourtest::CmykProfile());
  Shell("convert '" + png + "' -colorspace CMYK -quality 95 '" + files.File("plain.jpg") + "'");
  Shell("convert '" + png + "' -colorspace CMYK -profile '" + files.File("cmyk.icc") + "' -quality 95 '" +
        files.File("tagged.jpg") + "'");

  // The ink's Lab as an sRGB screen shows it.
  cmsHPROFILE lab = cmsCreateLab4Profile(nullptr), srgb = cmsCreate_sRGBProfile();
  cmsHTRANSFORM show = cmsCreateTransform(lab, TYPE_Lab_DBL, srgb, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, 0);
  const cmsCIELab ink = {colourtest::kCmykCyanLab[0], colourtest::kCmykCyanLab[1], colourtest::kCmykCyanLab[2]};
  uint8_t expected[3];
  cmsDoTransform(show, &ink, expected, 1);
  cmsDeleteTransform(show);
  cmsCloseProfile(lab);
  cmsCloseProfile(srgb);

  TSpiload noPlugins;
  for (const auto& [file, rgb] : {std::make_pair("tagged.jpg", std::array<int, 3>{expected[0], expected[1], expected[2]}),
                                  std::make_pair("plain.jpg", std::array<int, 3>{0, 255, 255})}) {
    SCOPED_TRACE(file);
    PictureFile picture;
    ASSERT_TRUE(ReadPictureFile(files.File(file), noPlugins, picture));
    EXPECT_TRUE(picture.colour.IsSrgb());
    const QRgb shown = picture.bitmap.Image().pixel(8, 8);
    EXPECT_NEAR(qRed(shown), rgb[0], 3);
    EXPECT_NEAR(qGreen(shown), rgb[1], 3);
    EXPECT_NEAR(qBlue(shown), rgb[2], 3);
  }
  EXPECT_GT(std::abs(int(expected[1]) - 255) + std::abs(int(expected[2]) - 255), 40);  // the profile matters
}

}  // namespace
