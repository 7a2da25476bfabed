// SPDX-License-Identifier: GPL-3.0-or-later
// Loading files into the workspace and the JPEG preview with its report.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>

#include "Bitmap.h"
#include "Exceptions.h"
#include "Files.h"
#include "FormHarness.h"
#include "ImageControl.h"
#include "Intake.h"
#include "JpegCodec.h"
#include "TestFiles.h"

namespace {
// The report's JPEG size must be the size of these bytes.
int64_t PreviewSize(TForm1& form) { return static_cast<int64_t>(form.Internals().Image2->Picture().Jpeg()->HeldData().size()); }

std::string Caption(TForm1& form) { return form.windowTitle().toStdString(); }
}  // namespace

// Gives each test a fresh form, an empty scratch folder and a 101 x 57 PNG that is written but not
// yet loaded. The tests call LoadImageFile directly when they want to see its exceptions, and
// trigger actions or move the slider when they want the route a user takes.
class Load : public ::testing::Test {
 protected:
  ScratchDir dir;
  FormHarness h;
  // Must stay below `dir`: members are initialised in the order of their declaration, and this one
  // writes into the folder.
  std::string png = SaveImage(MakeTestImage(101, 57), dir.File("photo.png"), "PNG");
};

TEST_F(Load, PngShowsOnTheLeftAndItsJpegOnTheRightWithTheReport) {
  h->LoadImageFile(png);
  EXPECT_EQ(h->Internals().CurrentFile, png);
  EXPECT_EQ(h->Internals().SourceSize, FileSizeOf(png));
  EXPECT_TRUE(h->Internals().Image1->Picture().IsBitmap());
  EXPECT_EQ(h->Internals().Image1->size(), QSize(101, 57));
  // Stops the test here if there is no preview, because PreviewSize below reads the JPEG held by
  // Image2.
  ASSERT_TRUE(h->PreviewExists());
  EXPECT_EQ(h->Internals().Image2->size(), QSize(101, 57));
  // The preview holds exactly what the encoder makes of the left picture at 90.
  const auto expected = jpegcodec::Encode(h->Internals().Image1->Picture().Bitmap().Image(), 90);
  EXPECT_EQ(PreviewSize(*h), static_cast<int64_t>(expected.size()));
  EXPECT_EQ(Caption(*h), "photo.png / " + MakeReport(h->Internals().SourceSize, static_cast<int64_t>(expected.size())));
  EXPECT_TRUE(TempFolderEntries().empty());
  EXPECT_TRUE(h.ui.errors.empty());
}

TEST_F(Load, EveryRouteLeavesNoTemporaryFile) {
  TBitmap(MakeTestImage(20, 10)).SaveToFile(dir.File("a.BMP"));
  WriteBytes(dir.File("b.jpe"), jpegcodec::Encode(MakeTestImage(20, 10), 50));
  for (const std::string& file : {dir.File("a.BMP"), dir.File("b.jpe"), png}) {
    h->LoadImageFile(file);
    // The two small files are 20 pixels wide and the PNG 101, so each width shows that the new
    // picture replaced the one before.
    EXPECT_EQ(h->Internals().Image1->Picture().Width(), file == png ? 101 : 20) << file;
    EXPECT_TRUE(TempFolderEntries().empty()) << file;
  }
  // Failures too: a damaged JPEG and a JPEG named .bmp.
  WriteBytes(dir.File("bad.jpg"), {0xFF, 0xD8, 0xFF});
  WriteBytes(dir.File("jpeg.bmp"), jpegcodec::Encode(MakeTestImage(8, 8), 50));
  for (const std::string& file : {dir.File("bad.jpg"), dir.File("jpeg.bmp")}) {
    // The JPEG data in jpeg.bmp is sound and still fails, since its extension leads it to the
    // bitmap reader.
    EXPECT_THROW(h->LoadImageFile(file), Exception) << file;
    EXPECT_TRUE(TempFolderEntries().empty()) << file;
  }
}

// Loads a good picture first, then checks what a failed load changes: CurrentFile moves on to the
// refused file, while the picture and the caption stay with the old one.
TEST_F(Load, FailuresKeepThePreviousPictureAndSayWhy) {
  h->LoadImageFile(png);
  const std::string caption = Caption(*h);
  WriteBytes(dir.File("empty.jpg"), {});
  WriteBytes(dir.File("jpeg.bmp"), jpegcodec::Encode(MakeTestImage(8, 8), 50));
  WriteBytes(dir.File("pic.tif"), {'I', 'I', 42, 0});
  struct Case {
    std::string file, error;
  } cases[] = {
      {dir.File("missing.png"), "ﾌｧｲﾙ " + dir.File("missing.png") + " は開けません"},
      {dir.File("empty.jpg"), "JPEG error #"},
      {dir.File("jpeg.bmp"), "ﾋﾞｯﾄﾏｯﾌﾟｲﾒｰｼﾞが不正です"},
  };
  for (const Case& c : cases) {
    try {
      h->LoadImageFile(c.file);
      // Reached only when the load did not throw, which is itself a failure.
      ADD_FAILURE() << c.file;
    } catch (const Exception& e) {
      // Only the start is compared, because the text after "JPEG error #" varies with the error.
      EXPECT_EQ(e.Message().substr(0, c.error.size()), c.error);
    }
    EXPECT_EQ(h->Internals().CurrentFile, c.file);
    EXPECT_EQ(h->Internals().Image1->Picture().Width(), 101);
    EXPECT_EQ(Caption(*h), caption);
  }
  // Nobody reads .tif yet: a plain message, no exception.
  EXPECT_NO_THROW(h->LoadImageFile(dir.File("pic.tif")));
  ASSERT_EQ(h.ui.messages.size(), 1u);
  EXPECT_EQ(h.ui.messages[0], dir.File("pic.tif") + " の\nファイル形式に対応できません");
  EXPECT_EQ(h->Internals().CurrentFile, dir.File("pic.tif"));
  // The size of the refused file, 4 bytes, is already stored here although the caption still
  // reports the PNG. The check after the quality change depends on this difference.
  EXPECT_EQ(h->Internals().SourceSize, 4);
  EXPECT_EQ(Caption(*h), caption);
  // A quality change then re-encodes the picture shown and names it, not the refused
  // file.
  h->Internals().TrackBar1->setValue(30);
  // rfind with position 0 tests for a prefix: the caption must begin with the PNG's name and size,
  // not with the 4 bytes of pic.tif.
  EXPECT_EQ(Caption(*h).rfind("photo.png / " + std::to_string(FileSizeOf(png)) + "→", 0), 0u) << Caption(*h);
}

TEST_F(Load, GreyscaleJpegBecomesAnIndexedPictureAndAColourPreview) {
  QImage grey = MakeTestImage(32, 32).convertToFormat(QImage::Format_Grayscale8);
  SaveImage(grey, dir.File("grey.jpg"), "JPEG");  // Qt writes one-component JPEGs for grey
  h->LoadImageFile(dir.File("grey.jpg"));
  const QImage left = h->Internals().Image1->Picture().Bitmap().Image();
  // The left picture uses a palette of 236 entries at most, while the preview made from it is full
  // colour.
  EXPECT_EQ(left.format(), QImage::Format_Indexed8);
  EXPECT_LE(left.colorCount(), 236);
  EXPECT_EQ(h->Internals().Image2->Picture().DisplayImage().format(), QImage::Format_BGR888);
}

TEST_F(Load, TruncatedJpegLoadsWithoutAMessage) {
  auto bytes = jpegcodec::Encode(MakeTestImage(64, 64), 90);
  // Two thirds of the file keep the headers and part of the pixels, so it still loads at full
  // width; the three bytes of bad.jpg above are too few and throw.
  bytes.resize(bytes.size() * 2 / 3);
  WriteBytes(dir.File("cut.jpg"), bytes);
  h->LoadImageFile(dir.File("cut.jpg"));
  EXPECT_EQ(h->Internals().Image1->Picture().Width(), 64);
  EXPECT_TRUE(h.ui.errors.empty() && h.ui.messages.empty());
}

TEST_F(Load, QualityChangesReencodeOnlyOnceAPreviewExists) {
  // The value set here must still apply when the first picture arrives, so that preview is
  // compared with an encoding at 40, not 90.
  h->Internals().TrackBar1->setValue(40);  // before any picture: the label only
  EXPECT_EQ(h->Internals().Label2->text(), "40");
  EXPECT_FALSE(h->PreviewExists());
  EXPECT_EQ(Caption(*h), "lumesa");

  h->LoadImageFile(png);
  const auto at40 = jpegcodec::Encode(h->Internals().Image1->Picture().Bitmap().Image(), 40);
  EXPECT_EQ(PreviewSize(*h), static_cast<int64_t>(at40.size()));

  h->Internals().Quality[5]->trigger();  // quality 50
  EXPECT_EQ(h->Internals().TrackBar1->value(), 50);
  EXPECT_EQ(h->Internals().Label2->text(), "50");
  const auto at50 = jpegcodec::Encode(h->Internals().Image1->Picture().Bitmap().Image(), 50);
  EXPECT_EQ(PreviewSize(*h), static_cast<int64_t>(at50.size()));
  const std::string caption = Caption(*h);
  // The slider already stands at 50, and Qt sends no valueChanged for an equal value; the caption
  // must come out the same whether or not the picture is encoded again.
  h->Internals().Quality[5]->trigger();  // already at 50: the same report again
  EXPECT_EQ(Caption(*h), caption);
  EXPECT_TRUE(TempFolderEntries().empty());
}

TEST_F(Load, ReloadRepeatsTheLoadOrDoesNothing) {
  h->LoadImageFile(png);
  const std::string caption = Caption(*h);
  h->Internals().Reload1->trigger();
  EXPECT_EQ(Caption(*h), caption);
  // With the file gone, a reload must leave the caption alone and report no error.
  DeleteFile(png);
  h->Internals().Reload1->trigger();
  EXPECT_EQ(Caption(*h), caption);
  EXPECT_TRUE(h.ui.errors.empty());
}

TEST_F(Load, DialogsProposeTheLoadedFilesFolderAndName) {
  // One answer is queued for two dialogs; the second finds none left and counts as cancelled.
  h.ui.openAnswers.push_back(png);
  h->Internals().Open1->trigger();
  ASSERT_EQ(h.ui.openDialogs.size(), 1u);
  EXPECT_TRUE(h.ui.openDialogs[0].mustExist);
  EXPECT_EQ(h.ui.openDialogs[0].filter.size(), 8u);
  EXPECT_EQ(h->Internals().CurrentFile, png);
  EXPECT_EQ(h->Internals().SaveDialogFolder, dir.Path() + "/");
  // The save dialog gets the name without its extension, whereas the open dialog below proposes
  // the full path again.
  EXPECT_EQ(h->Internals().SaveDialogFileName, "photo");
  h->Internals().Open1->trigger();  // cancelled this time
  EXPECT_EQ(h.ui.openDialogs[1].initialDir, dir.Path() + "/");
  // The cancelled dialog was still offered the folder and file of the last load, and cancelling
  // leaves CurrentFile as it was.
  EXPECT_EQ(h.ui.openDialogs[1].fileName, png);
  EXPECT_EQ(h->Internals().CurrentFile, png);
}

TEST_F(Load, ScrollPositionsSurviveAReload) {
  SaveImage(MakeTestImage(2000, 1500), dir.File("big.png"), "PNG");
  // Shown before the load so that the scroll areas are laid out: a scroll bar limits its value to
  // its range, and with no range the positions set below would fall back to 0.
  h->show();
  h->LoadImageFile(dir.File("big.png"));
  h->Internals().ScrollBox1->horizontalScrollBar()->setValue(300);
  // Each pane is moved along a different axis, so a mix-up of the two panes or of the two
  // directions would show.
  h->Internals().ScrollBox2->verticalScrollBar()->setValue(200);
  h->Internals().Reload1->trigger();
  EXPECT_EQ(h->Internals().ScrollBox1->horizontalScrollBar()->value(), 300);
  EXPECT_EQ(h->Internals().ScrollBox2->verticalScrollBar()->value(), 200);
}
