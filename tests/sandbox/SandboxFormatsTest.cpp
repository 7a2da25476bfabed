// SPDX-License-Identifier: GPL-3.0-or-later
// Every shipped plug-in decodes in the locked-down helper as it does in this process:
// the filter lets through what their libraries need (threads included).
#include <gtest/gtest.h>

#include <functional>

#include "FormatFixtures.h"
#include "SpiPlugin.h"
#include "SpiSandbox.h"
#include "TestFiles.h"

TEST(SandboxFormats, EachShippedPluginDecodesInTheHelper) {
  struct Format {
    const char* file;
    std::function<QImage(const std::string&)> write;
  };
  const Format formats[] = {
      {"scan.tif", [](auto& p) { return WriteTiff(p, TiffKind::Cmyk8); }},
      {"tiles.tif", [](auto& p) { return WriteTiff(p, TiffKind::Grey8Tiled); }},
      {"anim.gif", [](auto& p) { return WriteGif(p, true); }},
      {"web.webp", WriteWebp},
      {"phone.heic", [](auto& p) { return WriteHeif(p, false); }},
      {"web.avif", [](auto& p) { return WriteHeif(p, true); }},
      {"new.jxl", [](auto& p) { return WriteJxl(p, false); }},
      {"deep.pgm", WritePgm16},
      {"pipeline.pam", WritePamAlpha},
  };
  ScratchDir files;
  TSpiSandbox sandbox(LUMESA_SPI_HELPER);
  ASSERT_TRUE(sandbox.LoadPlugins(SpiPlugin::Folder()));
  for (const Format& f : formats) {
    SCOPED_TRACE(f.file);
    const std::string path = files.File(f.file);
    const QImage expected = f.write(path);
    ASSERT_TRUE(sandbox.SelectPlugin(path));
    ASSERT_TRUE(sandbox.DecodePicture());
    EXPECT_EQ(MaxDifference(sandbox.Bitmap().Image(), expected), 0);
  }
}

// The colour profile a plug-in hands over comes back from the helper byte for byte.
TEST(SandboxFormats, ColourProfileComesBackFromTheHelper) {
  ScratchDir files;
  const std::string path = files.File("tagged.tif");
  std::vector<uint8_t> profile(3001);
  for (size_t i = 0; i < profile.size(); ++i) profile[i] = static_cast<uint8_t>(i * 7);
  const QImage expected = WriteTiff(path, TiffKind::Rgb8Lzw, profile);
  TSpiSandbox sandbox(LUMESA_SPI_HELPER);
  ASSERT_TRUE(sandbox.LoadPlugins(SpiPlugin::Folder()));
  ASSERT_TRUE(sandbox.SelectPlugin(path));
  ASSERT_TRUE(sandbox.DecodePicture());
  EXPECT_EQ(MaxDifference(sandbox.Bitmap().Image(), expected), 0);
  EXPECT_EQ(sandbox.ColourProfile(), profile);
  // The next picture, without one, has none.
  const std::string plain = files.File("plain.tif");
  WriteTiff(plain, TiffKind::Rgb8Lzw);
  ASSERT_TRUE(sandbox.SelectPlugin(plain));
  ASSERT_TRUE(sandbox.DecodePicture());
  EXPECT_TRUE(sandbox.ColourProfile().empty());
}
