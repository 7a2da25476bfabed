// SPDX-License-Identifier: GPL-3.0-or-later
// One picture of each format through the plug-in host, and through the main window's
// loading as a user's open would do it: the left pane shows the decoded picture, the
// preview and its report follow.
#include <gtest/gtest.h>

#include <functional>

#include "FormatFixtures.h"
#include "Files.h"
#include "Form.h"
#include "ImageControl.h"
#include "Rsub.h"
#include "ScriptedUi.h"
#include "SpiPlugin.h"
#include "TestFiles.h"
#include "Ui.h"
#include "aToolDlg.h"

namespace {

// Writes a picture in each listed format and decodes it twice, first through TSpiload directly and
// then through TForm1, which was given the same TSpiload. A `write` function creates the file at
// the path it receives and returns the pixels a correct decode must give, so both routes are held
// to one expected image. One host and one form serve the whole table, so each later file is loaded
// over the picture before it.
struct Format {
  const char* file;
  std::function<QImage(const std::string&)> write;
};

const Format kFormats[] = {
    {"scan.tif", [](auto& p) { return WriteTiff(p, TiffKind::Cmyk8); }},
    {"anim.gif", [](auto& p) { return WriteGif(p, true); }},
    {"web.webp", WriteWebp},
    {"phone.heic", [](auto& p) { return WriteHeif(p, false); }},
    {"web.avif", [](auto& p) { return WriteHeif(p, true); }},
    {"new.jxl", [](auto& p) { return WriteJxl(p, false); }},
    {"pipeline.pam", WritePamAlpha},
};

TEST(SpiEndToEnd, EachFormatLoadsThroughTheHostAndTheWindow) {
  ScriptedUi ui;
  ScratchDir files;
  TSpiload spiload;
  ASSERT_TRUE(spiload.LoadPlugins(SpiPlugin::Folder()));
  TToolDlg* toolDlg = nullptr;
  TForm1 form(spiload, toolDlg);

  for (const Format& f : kFormats) {
    SCOPED_TRACE(f.file);
    const std::string path = files.File(f.file);
    const QImage expected = f.write(path);

    ASSERT_TRUE(spiload.SelectPlugin(path));
    ASSERT_TRUE(spiload.DecodePicture());
    // Read before the form loads the file: the form works on the same host, so the bitmap held
    // here need not outlast that load.
    EXPECT_EQ(MaxDifference(spiload.Bitmap().Image(), expected), 0);

    HandleEvent([&] { form.LoadImageFile(path); });
    EXPECT_TRUE(ui.errors.empty() && ui.messages.empty());
    EXPECT_EQ(MaxDifference(form.Internals().Image1->Picture().Bitmap().Image(), expected), 0);
    EXPECT_TRUE(form.PreviewExists());
    EXPECT_EQ(form.Internals().SourceSize, FileSizeOf(path));
    // Only the source size and the arrow after it are pinned; the size of the preview is left
    // open.
    EXPECT_TRUE(form.windowTitle().contains(QString::number(FileSizeOf(path)) + "→")) << form.windowTitle().toStdString();
  }
  // Checked once after the loop, so a temporary file left by any of the formats fails here.
  EXPECT_TRUE(TempFolderEntries().empty());
}

}  // namespace

TEST(SpiEndToEnd, EveryShippedPluginAnnouncesItsExtensions) {
  TSpiload spiload;
  ASSERT_TRUE(spiload.LoadPlugins(SpiPlugin::Folder()));
  // Vectors compare in order, so this also fixes the sequence in which the extensions are
  // announced.
  EXPECT_EQ(spiload.AnnouncedExtensions(),
            (std::vector<std::string>{".gif", ".heic", ".heif", ".avif", ".jxl", ".pbm", ".pgm", ".ppm", ".pnm",
                                      ".pam", ".tif", ".tiff", ".webp"}));
}
