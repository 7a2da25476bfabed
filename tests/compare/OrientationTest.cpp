// SPDX-License-Identifier: GPL-3.0-or-later
// A JPEG tagged to be shown turned: both panes, the inspector and the overview show it
// upright, the saved JPEG keeps the stored pixels and the tag, and the 表示 menu's item
// (kept in the settings) shows it as stored.
#include <QAction>
#include <QLabel>
#include <QMouseEvent>

#include "CompareFixture.h"
#include "IniFile.h"
#include "JpegCodec.h"
#include "Overview.h"
#include "SourceMetadata.h"

namespace {
// Quadrants of flat colours, 32 × 16 each: every corner keeps its colour in the JPEG.
const QRgb kTopLeft = qRgb(220, 30, 30), kTopRight = qRgb(30, 200, 30), kBottomLeft = qRgb(30, 30, 220),
           kBottomRight = qRgb(230, 230, 40);

std::vector<uint8_t> TaggedJpeg(int exif) {
  QImage picture(64, 32, QImage::Format_BGR888);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x)
      picture.setPixel(x, y, y < 16 ? (x < 32 ? kTopLeft : kTopRight) : (x < 32 ? kBottomLeft : kBottomRight));
  jpegcodec::Options options;
  options.quality = 95;
  auto markers = std::make_shared<jpegcodec::Markers>();
  markers->exif = metadata::OrientationExif(exif);
  options.markers = markers;
  return jpegcodec::Encode(picture, options);
}

bool Near(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) <= 12 && std::abs(qGreen(a) - qGreen(b)) <= 12 &&
         std::abs(qBlue(a) - qBlue(b)) <= 12;
}

std::string Rgb(QRgb c) {
  return QString("%1 %2 %3").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c)).toStdString();
}

using OrientationTest = CompareTest;
}  // namespace

TEST_F(OrientationTest, ATaggedJpegIsShownUprightAndSavedAsStored) {
  struct Case {
    int exif;
    QSize shown;
    QRgb topLeft, bottomRight;  // what the panes show there
    QPoint storedOfShown11;     // the stored pixel shown at (1, 1)
    const char* status;         // a word the status line says
  };
  const Case cases[] = {
      {1, {64, 32}, kTopLeft, kBottomRight, {1, 1}, ""},
      {3, {64, 32}, kBottomRight, kTopLeft, {62, 30}, "180°"},
      {6, {32, 64}, kBottomLeft, kTopRight, {1, 30}, "時計回りに 90°"},
      {8, {32, 64}, kTopRight, kBottomLeft, {62, 1}, "反時計回りに 90°"},
  };
  auto& parts = form->Internals();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exif);
    const std::string path = dir.File("tagged" + std::to_string(c.exif) + ".jpg");
    WriteBytes(path, TaggedJpeg(c.exif));
    form->LoadImageFile(path);
    QApplication::processEvents();
    ASSERT_TRUE(form->PreviewExists());
    // The pictures themselves stay as stored.
    EXPECT_EQ(parts.Image1->Picture().DisplayImage().size(), QSize(64, 32));

    for (TImage* pane : {parts.Image1, parts.Image2}) {
      ASSERT_EQ(pane->DrawnSize(), c.shown);
      const QImage shown = pane->grab().toImage();
      EXPECT_TRUE(Near(shown.pixel(1, 1), c.topLeft)) << Rgb(shown.pixel(1, 1));
      const QPoint far(c.shown.width() - 2, c.shown.height() - 2);
      EXPECT_TRUE(Near(shown.pixel(far), c.bottomRight)) << Rgb(shown.pixel(far));
    }
    // The inspector names the pixel where it is shown, with the values stored there.
    QTest::mouseMove(parts.Image1, QPoint(5, 5));  // a move to where the mouse is sends nothing
    QTest::mouseMove(parts.Image1, QPoint(1, 1));
    const QString inspected =
        QString::fromUtf8("x 1 y 1   元の画像 %1").arg(QString::fromStdString(Rgb(Original(c.storedOfShown11))));
    EXPECT_TRUE(WaitFor([&] { return StatusText("InspectorLabel").startsWith(inspected); }))
        << StatusText("InspectorLabel").toStdString() << " for " << inspected.toStdString();
    EXPECT_TRUE(StatusText("OrientationLabel").contains(QString::fromUtf8(c.status)))
        << StatusText("OrientationLabel").toStdString();
    EXPECT_EQ(StatusText("OrientationLabel").isEmpty(), c.exif == 1);

    // The overview fits the picture as shown.
    Press(Qt::Key_W);
    TOverview& overview = Compare().Overview();
    ASSERT_TRUE(overview.Visible());
    const QRect fitted = overview.FittedArea();
    EXPECT_EQ(fitted.width() > fitted.height(), c.shown.width() > c.shown.height());
    const QImage view = parts.ScrollBox1->viewport()->grab().toImage();
    EXPECT_TRUE(Near(view.pixel(fitted.topLeft() + QPoint(1, 1)), c.topLeft))
        << Rgb(view.pixel(fitted.topLeft() + QPoint(1, 1)));
    Press(Qt::Key_W);

    // Saved shown upright and saved as stored: the same bytes, the tag kept.
    std::vector<uint8_t> saved[2];
    for (int i = 0; i < 2; ++i) {
      const std::string target = dir.File("out" + std::to_string(i) + ".jpg");
      ui.saveAnswers.push_back(target);
      parts.Save1->trigger();
      saved[i] = ReadBytes(target);
      Compare().OrientationItem->trigger();
    }
    EXPECT_FALSE(saved[0].empty());
    EXPECT_EQ(saved[0], saved[1]);
    EXPECT_EQ(metadata::ReadSourceMetadata(saved[0].data(), saved[0].size()).orientation, c.exif);
    EXPECT_EQ(jpegcodec::Decode(saved[0].data(), saved[0].size()).size(), QSize(64, 32));
    EXPECT_TRUE(Compare().FollowsOrientation());  // toggled twice
    EXPECT_TRUE(ui.errors.empty()) << ui.errors.front();
  }
}

TEST_F(OrientationTest, TheMenuItemShowsThePictureAsStoredAndIsKeptInTheSettings) {
  const std::string path = dir.File("tagged.jpg");
  WriteBytes(path, TaggedJpeg(6));
  form->LoadImageFile(path);
  QApplication::processEvents();
  auto& parts = form->Internals();
  ASSERT_TRUE(Compare().OrientationItem->isChecked());
  ASSERT_EQ(parts.Image1->DrawnSize(), QSize(32, 64));

  Compare().OrientationItem->trigger();
  EXPECT_FALSE(Compare().OrientationItem->isChecked());
  for (TImage* pane : {parts.Image1, parts.Image2}) {
    EXPECT_EQ(pane->DrawnSize(), QSize(64, 32));
    EXPECT_TRUE(Near(pane->grab().toImage().pixel(1, 1), kTopLeft));
  }
  EXPECT_TRUE(StatusText("OrientationLabel").contains(QString::fromUtf8("無視")));
  ASSERT_TRUE(form->close());
  EXPECT_FALSE(TIniFile(iniPath).ReadBool("view", "apply_orientation", true)) << ReadText(iniPath);

  // Read at the next start, a later load shows as stored; turned on again, it is
  // written again, as the section is there.
  FormWindow second(*this, {}, FormShow::Exposed);
  TCompareView& compare = *second.form->Internals().Compare;
  EXPECT_FALSE(compare.OrientationItem->isChecked());
  second.form->LoadImageFile(path);
  EXPECT_EQ(second.form->Internals().Image1->DrawnSize(), QSize(64, 32));
  compare.OrientationItem->trigger();
  EXPECT_EQ(second.form->Internals().Image1->DrawnSize(), QSize(32, 64));
  EXPECT_EQ(second.form->Internals().Image2->DrawnSize(), QSize(32, 64));
  ASSERT_TRUE(second.form->close());
  EXPECT_TRUE(TIniFile(iniPath).ReadBool("view", "apply_orientation", false)) << ReadText(iniPath);
}
