// SPDX-License-Identifier: GPL-3.0-or-later
// The colour profile each shipped plug-in hands over with its pixels, through the
// plug-in host: the file's own, one made for its code points, the decoder's for what it
// delivers, or none where the pixels are sRGB or were converted by the plug-in.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <stdexcept>

#include <libheif/heif.h>

#include "ColourFixtures.h"
#include "ColourSpace.h"
#include "FormatFixtures.h"
#include "Rsub.h"
#include "SpiPlugin.h"
#include "TestFiles.h"

namespace {

void Shell(const std::string& command) {
  if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

// The reference picture as a PNG that Display P3's profile tags.
std::string TaggedPng(const std::string& path) {
  const std::string icc = path + ".icc", png = path + ".png";
  const std::vector<uint8_t> p3 = colourtest::DisplayP3Profile();
  std::ofstream(icc, std::ios::binary).write(reinterpret_cast<const char*>(p3.data()), std::streamsize(p3.size()));
  SaveImage(ReferencePicture(), path + ".plain.png", "PNG");
  Shell("convert '" + path + ".plain.png' -profile '" + icc + "' '" + png + "'");
  return png;
}

std::string GammaSrgbPng(const std::string& path) {
  using namespace colourtest;
  const std::string png = path + ".png";
  WritePngWithChunks(png,
                     {PngChunk("gAMA", Be32s({45455})),
                      PngChunk("cHRM", Be32s({31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000}))},
                     36, 20);
  return png;
}

// What the profile makes of a red door in Display P3: lcms2's tificc gives (104, 41, 24).
bool ShowsAsDisplayP3(const std::vector<uint8_t>& profile) {
  const colour::ColourSpace space = colour::ColourSpace::FromIcc(profile);
  const uint8_t door[3] = {29, 45, 96};
  uint8_t shown[3];
  if (space.IsSrgb() || !space.ToSrgb8(colour::Layout::Bgr8, door, 3, shown, 3, 1, 1)) return false;
  return std::abs(shown[2] - 104) <= 1 && std::abs(shown[1] - 41) <= 1 && std::abs(shown[0] - 24) <= 1;
}

// An AVIF whose colour is given by nclx code points alone; heif-enc writes none.
void WriteNclxAvif(const std::string& path, uint16_t primaries, uint16_t transfer) {
  const QImage picture = MakeTestImage(36, 20).convertToFormat(QImage::Format_RGB888);
  heif_context* context = heif_context_alloc();
  heif_encoder* encoder = nullptr;
  heif_image* image = nullptr;
  heif_color_profile_nclx* nclx = heif_nclx_color_profile_alloc();
  heif_encoding_options* options = heif_encoding_options_alloc();
  bool done = heif_context_get_encoder_for_format(context, heif_compression_AV1, &encoder).code == heif_error_Ok &&
              heif_image_create(picture.width(), picture.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB,
                                &image).code == heif_error_Ok &&
              heif_image_add_plane(image, heif_channel_interleaved, picture.width(), picture.height(), 8).code ==
                  heif_error_Ok;
  if (done) {
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    for (int y = 0; y < picture.height(); ++y)
      std::memcpy(plane + y * stride, picture.constScanLine(y), size_t(picture.width()) * 3);
    heif_nclx_color_profile_set_color_primaries(nclx, primaries);
    heif_nclx_color_profile_set_transfer_characteristics(nclx, transfer);
    heif_image_set_nclx_color_profile(image, nclx);
    options->output_nclx_profile = nclx;
    done = heif_context_encode_image(context, image, encoder, options, nullptr).code == heif_error_Ok &&
           heif_context_write_to_file(context, path.c_str()).code == heif_error_Ok;
  }
  heif_encoding_options_free(options);
  heif_nclx_color_profile_free(nclx);
  if (image) heif_image_release(image);
  if (encoder) heif_encoder_release(encoder);
  heif_context_free(context);
  if (!done) throw std::runtime_error("cannot write " + path);
}

struct Case {
  const char* file;
  std::function<void(const std::string&)> write;
  bool p3;  // the plug-in reports Display P3; else no profile at all
};

const Case kCases[] = {
    {"p3.tif", [](auto& p) { WriteTiff(p, TiffKind::Rgb8Lzw, colourtest::DisplayP3Profile()); }, true},
    // Converted to RGB by the plug-in: the profile of the inks describes nothing delivered.
    {"cmyk.tif", [](auto& p) { WriteTiff(p, TiffKind::Cmyk8, colourtest::DisplayP3Profile()); }, false},
    {"plain.tif", [](auto& p) { WriteTiff(p, TiffKind::Rgb8Lzw); }, false},
    {"p3.webp", [](auto& p) { Shell("cwebp -quiet -metadata icc '" + TaggedPng(p) + "' -o '" + p + "'"); }, true},
    {"plain.webp", [](auto& p) { WriteWebp(p); }, false},
    {"lossless.jxl", [](auto& p) { Shell("cjxl --quiet -d 0 '" + TaggedPng(p) + "' '" + p + "' >/dev/null 2>&1"); }, true},
    {"icc.heic", [](auto& p) { Shell("heif-enc -q 90 '" + TaggedPng(p) + "' -o '" + p + "' >/dev/null 2>&1"); }, true},
    // Stored in XYB: the pixels come back in a space libjxl chooses, here the original's.
    {"lossy.jxl", [](auto& p) { Shell("cjxl --quiet -d 1 '" + TaggedPng(p) + "' '" + p + "' >/dev/null 2>&1"); }, true},
    // sRGB marked as gamma 1/2.2 with sRGB's chromaticities, as many writers mark it: the
    // encoding says so, though the profile libjxl makes for it is a pure power curve.
    {"gamma-srgb.jxl", [](auto& p) { Shell("cjxl --quiet -d 0 '" + GammaSrgbPng(p) + "' '" + p + "' >/dev/null 2>&1"); },
     false},
    {"gamma-srgb-lossy.jxl",
     [](auto& p) { Shell("cjxl --quiet -d 1 '" + GammaSrgbPng(p) + "' '" + p + "' >/dev/null 2>&1"); }, false},
    {"nclx.avif", [](auto& p) { WriteNclxAvif(p, 12, 13); }, true},
    // PQ is beyond the program: shown as sRGB.
    {"pq.avif", [](auto& p) { WriteNclxAvif(p, 9, 16); }, false},
};

TEST(SpiColour, EachPluginHandsOverTheProfileOfWhatItDelivers) {
  ScratchDir files;
  TSpiload host;
  ASSERT_TRUE(host.LoadPlugins(SpiPlugin::Folder()));
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    const std::string path = files.File(c.file);
    c.write(path);
    ASSERT_TRUE(host.SelectPlugin(path));
    ASSERT_TRUE(host.DecodePicture());
    if (c.p3)
      EXPECT_TRUE(ShowsAsDisplayP3(host.ColourProfile()));
    else
      EXPECT_TRUE(host.ColourProfile().empty());
  }
  // A picture the host reads itself, after one with a profile, has none.
  const std::string bmp = files.File("after.bmp");
  SaveImage(ReferencePicture(), bmp, "BMP");
  ASSERT_TRUE(host.SelectPlugin(bmp));
  ASSERT_TRUE(host.DecodePicture());
  EXPECT_TRUE(host.ColourProfile().empty());
}

}  // namespace
