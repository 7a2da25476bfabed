// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "Files.h"
#include "Form.h"
#include "FormHarness.h"
#include "ImageControl.h"
#include "Rsub.h"
#include "ScriptedUi.h"
#include "SpiFixtures.h"
#include "TestFiles.h"
#include "Ui.h"
#include "aToolDlg.h"

// Loads files into the main form with the test plug-ins present and checks what the user gets to
// see. The first test shows one decoded picture and then offers the same form five files that
// cannot be shown, so each refusal is measured against that picture and its caption. The second
// opens the file dialog and compares the filters it is given. Messages, errors and dialog requests
// are read back from the scripted UI, and the plug-ins are loaded before anything is opened.
TEST(LoadThroughPlugin, DecodedPictureFillsThePanesAndRefusalsKeepTheWorkspace) {
  ScriptedUi ui;
  ScratchDir files;
  TSpiload spiload;
  ASSERT_TRUE(spiload.LoadPlugins(TEST_SPI_DIR));
  TToolDlg* toolDlg = nullptr;
  TForm1 form(spiload, toolDlg);

  const Dib dib = MakeDib(4, 5, 3, false);
  const std::string picture = files.File("pic.tny");
  WriteTestPicture(picture, dib);
  HandleEvent([&] { form.LoadImageFile(picture); });
  // Everything after this compares with the loaded picture, so a failed first load ends the test
  // here.
  ASSERT_TRUE(ui.errors.empty() && ui.messages.empty());
  EXPECT_EQ(form.Internals().Image1->Picture().Bitmap().Image(), dib.expected);
  EXPECT_TRUE(form.PreviewExists());
  EXPECT_EQ(form.Internals().SourceSize, FileSizeOf(picture));
  EXPECT_TRUE(TempFolderEntries().empty());
  // Taken after the successful load; the refusals below must leave the title at exactly this text.
  const QString caption = form.windowTitle();

  // Nobody reads it; no GetPictureInfo; GetPicture fails; a size other than announced;
  // a metafile.
  const Dib other = MakeDib(24, 2, 2, true);
  WriteBytes(files.File("other.xyz"), {'O', 'T', 'H', 'R', 1, 2, 3, 4});
  WriteTestPicture(files.File("noinfo"), other, "NOIN");
  WriteTestPicture(files.File("fails.tny"), other, "FAIL");
  // Announces 3x2 while the DIB inside is 2x2.
  WriteTestPicture(files.File("wrong.tny"), 3, 2, other.info, other.bits);
  WriteBytes(files.File("drawing.WMF"), {0xD7, 0xCD, 0xC6, 0x9A, 0, 0});
  for (const char* name : {"other.xyz", "noinfo", "fails.tny", "wrong.tny", "drawing.WMF"}) {
    const std::string path = files.File(name);
    // Emptied in each pass, so the comparison below proves exactly one message, and that it
    // belongs to this file.
    ui.messages.clear();
    HandleEvent([&] { form.LoadImageFile(path); });
    EXPECT_EQ(ui.messages, std::vector<std::string>{path + " の\nファイル形式に対応できません"}) << name;
    EXPECT_TRUE(ui.errors.empty()) << name;
    // File name and size do move on to the refused file, while the picture and the title stay with
    // the last one that loaded.
    EXPECT_EQ(form.Internals().CurrentFile, path);
    EXPECT_EQ(form.Internals().SourceSize, FileSizeOf(path));
    EXPECT_EQ(form.Internals().Image1->Picture().Bitmap().Image(), dib.expected) << name;
    EXPECT_EQ(form.windowTitle(), caption) << name;
  }
  // Refused files must leave nothing behind in the temporary folder either.
  EXPECT_TRUE(TempFolderEntries().empty());
}

TEST(LoadThroughPlugin, OpenDialogFirstOffersEveryPictureTheProgramAndItsPluginsRead) {
  FormHarness h;
  ASSERT_TRUE(h.spiload.LoadPlugins(TEST_SPI_DIR));
  h->Internals().Open1->trigger();
  ASSERT_EQ(h.ui.openDialogs.size(), 1u);
  // The first entry joins the built-in patterns with those the plug-ins announce, leaving out
  // *.emf and *.wmf, which have entries of their own further down. The whole list is compared, so
  // the order counts too.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"すべての画像", "*.jpg;*.jpeg;*.jpe;*.png;*.bmp;*.ico;*.fail;*.ok-2;*.tny;*.again;*.tiny"},
      {"すべてのﾌｧｲﾙ (*.jpeg;*.jpg;*.bmp;*.ico;*.emf;*.wmf)", "*.jpeg;*.jpg;*.bmp;*.ico;*.emf;*.wmf"},
      {"JPEG Image File (*.jpeg)", "*.jpeg"},
      {"JPEG Image File (*.jpg)", "*.jpg"},
      {"ﾋﾞｯﾄﾏｯﾌﾟ (*.bmp)", "*.bmp"},
      {"ｱｲｺﾝ (*.ico)", "*.ico"},
      {"ｴﾝﾊﾝｽ ﾒﾀﾌｧｲﾙ (*.emf)", "*.emf"},
      {"ﾒﾀﾌｧｲﾙ (*.wmf)", "*.wmf"},
  };
  EXPECT_EQ(h.ui.openDialogs[0].filter, expected);
}
