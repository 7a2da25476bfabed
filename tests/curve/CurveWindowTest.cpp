// SPDX-License-Identifier: GPL-3.0-or-later
// The curve and the search in the window: a click on the chart moves the slider, a
// new picture restarts the curve and drops the old one's late results, and the
// search moves the slider, says when nothing fits, and stops when told.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QApplication>
#include <QColorSpace>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>
#include <QtCharts/QChartView>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "ColourSpace.h"
#include "CurveFixtures.h"
#include "CurveTools.h"
#include "CurveWindow.h"
#include "FormHarness.h"
#include "QualitySearchDialog.h"
#include "Work.h"

namespace {
class CurveWindowTest : public ::testing::Test, public FormHarness {
 protected:
  CurveWindowTest() : FormHarness(FormShow::Exposed) {}
  ~CurveWindowTest() override { Close(); }

  static bool WaitFor(const std::function<bool()>& condition, int ms = 20000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
  }

  // Loads a picture through a bitmap file (exact pixels) and returns the pixels.
  QImage Load(const QImage& picture, const std::string& name) {
    form->LoadImageFile(SaveImage(picture, dir.File(name), "BMP"));
    QApplication::processEvents();
    return form->Internals().Encoder->Bitmap().Image();
  }

  TCurveTools& Tools() { return *form->Internals().CurveTools; }

  static int64_t EncodedSize(const QImage& picture, int quality) {
    return int64_t(jpegcodec::Encode(picture, quality).size());
  }
};

// Each text the status line shows is drawn at a place of its own: no temporary
// message over the labels, no two visible labels overlapping.
void ExpectOneTextAtEachPlace(QStatusBar* bar) {
  EXPECT_TRUE(bar->currentMessage().isEmpty()) << bar->currentMessage().toStdString();
  std::vector<QLabel*> shown;
  for (QLabel* label : bar->findChildren<QLabel*>())
    if (label->isVisible() && !label->text().isEmpty()) shown.push_back(label);
  for (size_t i = 0; i < shown.size(); ++i)
    for (size_t j = i + 1; j < shown.size(); ++j)
      EXPECT_FALSE(shown[i]->geometry().intersects(shown[j]->geometry()))
          << shown[i]->text().toStdString() << " over " << shown[j]->text().toStdString();
}

judge::Metric Psnr() {
  return [](const QImage& a, const QImage& b, const judge::Control& c) { return judge::Psnr(a, b, c); };
}
}  // namespace

TEST_F(CurveWindowTest, AClickOnTheChartSetsTheSliderAndLeavesTheCurve) {
  const QImage picture = Load(PhotoPiece(64, 48), "photo.bmp");
  Tools().SetMetric(Psnr());
  Tools().CurveAction->trigger();
  TCurveWindow* window = Tools().Window();
  ASSERT_TRUE(window && window->isVisible());
  ASSERT_TRUE(WaitFor([&] { return Tools().CurveFinished(); })) << window->Status().toStdString();
  for (int q = 1; q <= 100; ++q) {
    ASSERT_EQ(window->Point(q).bytes, EncodedSize(picture, q)) << q;
    EXPECT_TRUE(window->Point(q).HasScore()) << q;
  }
  EXPECT_EQ(window->CurrentQuality(), 90);
  const int curves = Tools().CurvesStarted();

  QTest::mouseClick(window->View()->viewport(), Qt::LeftButton, {}, window->PositionOf(37));
  QApplication::processEvents();
  EXPECT_EQ(form->Internals().TrackBar1->value(), 37);
  // The preview was made at 37 and is the size the curve shows there.
  EXPECT_EQ(int64_t(form->Internals().Encoder->HeldData().size()), window->Point(37).bytes);
  EXPECT_EQ(window->CurrentQuality(), 37);
  EXPECT_EQ(Tools().CurvesStarted(), curves) << "a quality change alone restarted the curve";
  EXPECT_TRUE(ui.errors.empty());
}

TEST_F(CurveWindowTest, BothEncodersChartTheScoreAgainstTheSizeForEach) {
  const QImage picture = Load(PhotoPiece(64, 48), "photo.bmp");
  Tools().SetMetric(Psnr());
  Tools().CurveAction->trigger();
  TCurveWindow* window = Tools().Window();
  ASSERT_TRUE(WaitFor([&] { return Tools().CurveFinished(); })) << window->Status().toStdString();
  const int curves = Tools().CurvesStarted();
  window->BothEncoders->click();
  EXPECT_GT(Tools().CurvesStarted(), curves);
  EXPECT_TRUE(window->Comparing());
  ASSERT_TRUE(WaitFor([&] { return Tools().CurveFinished(); })) << window->Status().toStdString();

  // Each line is its encoder's own curve, as the engine computes it; the window's
  // points are the current encoder's (standard), the other's beside them.
  for (jpegcodec::Encoder encoder : {jpegcodec::Encoder::Standard, jpegcodec::Encoder::Compact}) {
    jpegcodec::Options options = form->Internals().Encoder->Options();
    options.encoder = encoder;
    const std::vector<judge::CurvePoint> expected =
        judge::ComputeCurve(picture, options, judge::CurveSettings{Psnr()}, judge::Control());
    const QList<QPointF> charted = window->Charted(encoder);
    ASSERT_EQ(charted.size(), 100);
    for (int q = 1; q <= 100; ++q) {
      const judge::CurvePoint& point =
          encoder == jpegcodec::Encoder::Standard ? window->Point(q) : window->OtherPoint(q);
      ASSERT_EQ(point.bytes, expected[q].bytes) << q;
      ASSERT_EQ(point.score, expected[q].score) << q;
      EXPECT_EQ(charted[q - 1].y(), expected[q].score) << q;
    }
  }
  // A click picks the quality of the current encoder's point there.
  QTest::mouseClick(window->View()->viewport(), Qt::LeftButton, {}, window->PositionOf(37));
  QApplication::processEvents();
  EXPECT_EQ(form->Internals().TrackBar1->value(), 37);

  // Off again: the chart of sizes over the qualities, its curve alone.
  const int compared = Tools().CurvesStarted();
  window->BothEncoders->click();
  EXPECT_FALSE(window->Comparing());
  EXPECT_EQ(Tools().CurvesStarted(), compared + 1);
  EXPECT_TRUE(ui.errors.empty());
}

TEST_F(CurveWindowTest, ANewPictureRestartsTheCurveAndDropsTheOldOnesResults) {
  // The first picture's scores wait until released, so they arrive after the second
  // picture's curve has begun.
  std::atomic<bool> release{false};
  std::atomic<int> lateScores{0};
  Tools().SetMetric([&](const QImage& original, const QImage&, const judge::Control&) {
    if (original.width() != 64) return 22.0;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ++lateScores;
    return 11.0;
  });
  Load(PhotoPiece(64, 48), "first.bmp");
  Tools().CurveAction->trigger();
  TCurveWindow* window = Tools().Window();
  ASSERT_TRUE(WaitFor([&] {
    for (int q = 1; q <= 100; ++q)
      if (!window->Point(q).HasBytes()) return false;
    return true;
  }));
  const int curves = Tools().CurvesStarted();

  const QImage second = Load(PhotoPiece(40, 30, 100, 100), "second.bmp");
  EXPECT_GT(Tools().CurvesStarted(), curves);
  release = true;
  ASSERT_TRUE(WaitFor([&] { return Tools().CurveFinished() && lateScores > 0; }));
  WaitFor([] { return false; }, 200);  // let the late results reach the window
  for (int q = 1; q <= 100; ++q) {
    ASSERT_EQ(window->Point(q).bytes, EncodedSize(second, q)) << q;
    ASSERT_EQ(window->Point(q).score, 22.0) << q;
  }
}

TEST_F(CurveWindowTest, TheSearchMovesTheSliderOrSaysNothingFits) {
  const QImage picture = Load(PhotoPiece(64, 48), "photo.bmp");
  Tools().SearchAction->trigger();
  TQualitySearchDialog* dialog = Tools().Dialog();
  ASSERT_TRUE(dialog && dialog->isVisible());
  // The budget halfway between two sizes; the answer is the highest quality within it.
  const int64_t budget = (EncodedSize(picture, 55) + EncodedSize(picture, 56)) / 2;
  int expected = 0;
  for (int q = 1; q <= 100; ++q)
    if (EncodedSize(picture, q) <= budget) expected = q;
  dialog->Bytes->setValue(int(budget));
  QTest::mouseClick(dialog->SearchButton, Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return !Tools().Searching(); }));
  EXPECT_EQ(form->Internals().TrackBar1->value(), expected);
  EXPECT_EQ(int64_t(form->Internals().Encoder->HeldData().size()), EncodedSize(picture, expected));
  EXPECT_TRUE(dialog->Result->text().startsWith(QString("画質 %1:").arg(expected))) << dialog->Result->text().toStdString();
  // The answer stays on the status line beside the scores of the quality it chose.
  auto* answer = form->Internals().StatusBar1->findChild<QLabel*>("SearchResultLabel");
  ASSERT_NE(answer, nullptr);
  ASSERT_TRUE(WaitFor([&] {
    auto* score = form->Internals().StatusBar1->findChild<QLabel*>("Ssimulacra2Label");
    return score && score->isVisible() && !score->text().contains('%');
  }));
  EXPECT_TRUE(answer->isVisible());
  EXPECT_EQ(answer->text(), dialog->Result->text());
  ExpectOneTextAtEachPlace(form->Internals().StatusBar1);

  dialog->Bytes->setValue(int(EncodedSize(picture, 1) - 1));
  QTest::mouseClick(dialog->SearchButton, Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return !Tools().Searching(); }));
  EXPECT_EQ(form->Internals().TrackBar1->value(), expected);
  EXPECT_TRUE(dialog->Result->text().contains("ありません")) << dialog->Result->text().toStdString();
  EXPECT_EQ(answer->text(), dialog->Result->text());
  ExpectOneTextAtEachPlace(form->Internals().StatusBar1);
  // Another quality: the answer no longer speaks of what is shown.
  form->Internals().TrackBar1->setValue(expected - 1);
  EXPECT_FALSE(answer->isVisible());
  ExpectOneTextAtEachPlace(form->Internals().StatusBar1);
  EXPECT_TRUE(ui.errors.empty());
}

TEST_F(CurveWindowTest, TheCurveWindowClosesWithEscOrCtrlW) {
  for (const QKeySequence& key : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
    Tools().ShowCurve();
    TCurveWindow* window = Tools().Window();
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTest::keySequence(window, key);
    EXPECT_FALSE(window->isVisible()) << key.toString().toStdString();
    EXPECT_TRUE(form->isVisible());
  }
}

TEST_F(CurveWindowTest, CancelStopsTheSearchAndLeavesTheSlider) {
  std::atomic<bool> started{false};
  Tools().SetMetric([&](const QImage&, const QImage&, const judge::Control& control) -> double {
    started = true;
    while (!control.Cancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    throw judge::Cancelled();
  });
  Load(PhotoPiece(64, 48), "photo.bmp");
  Tools().SearchAction->trigger();
  TQualitySearchDialog* dialog = Tools().Dialog();
  dialog->Score->setValue(50.0);
  ASSERT_TRUE(dialog->ScoreChoice->isChecked());
  QTest::mouseClick(dialog->SearchButton, Qt::LeftButton);
  ASSERT_TRUE(Tools().Searching());
  ASSERT_TRUE(WaitFor([&] { return started.load(); }));
  QTest::mouseClick(dialog->CancelButton, Qt::LeftButton);
  EXPECT_FALSE(Tools().Searching());
  EXPECT_TRUE(dialog->SearchButton->isEnabled());
  EXPECT_EQ(dialog->Result->text(), "中止しました。");
  WaitFor([] { return false; }, 200);
  EXPECT_EQ(form->Internals().TrackBar1->value(), 90);
}

TEST_F(CurveWindowTest, WithScoresOffTheCurveChartsSizesAloneAndOnlyTheByteSearchRuns) {
  std::atomic<int> scored{0};
  Tools().SetMetric([&](const QImage&, const QImage&, const judge::Control&) {
    ++scored;
    return 50.0;
  });
  const QImage picture = Load(PhotoPiece(64, 48), "photo.bmp");
  QAction* scoresItem = form->Internals().Judge1->findChild<QAction*>("Scores1");
  ASSERT_TRUE(scoresItem && scoresItem->isChecked());
  scoresItem->trigger();

  Tools().CurveAction->trigger();
  TCurveWindow* window = Tools().Window();
  ASSERT_TRUE(WaitFor([&] { return Tools().CurveFinished(); })) << window->Status().toStdString();
  for (int q = 1; q <= 100; ++q) {
    ASSERT_EQ(window->Point(q).bytes, EncodedSize(picture, q)) << q;
    ASSERT_FALSE(window->Point(q).HasScore()) << q;
  }
  EXPECT_EQ(scored, 0);
  EXPECT_EQ(window->Status(), "完了 (サイズ 100/100)");

  Tools().SearchAction->trigger();
  TQualitySearchDialog* dialog = Tools().Dialog();
  EXPECT_FALSE(dialog->ScoreChoice->isEnabled());
  dialog->Score->setValue(40.0);  // a score target asked for all the same is refused
  QTest::mouseClick(dialog->SearchButton, Qt::LeftButton);
  EXPECT_FALSE(Tools().Searching());
  EXPECT_TRUE(dialog->Result->text().contains("スコアの計算が切られている")) << dialog->Result->text().toStdString();
  EXPECT_EQ(form->Internals().TrackBar1->value(), 90);
  dialog->Bytes->setValue(int(EncodedSize(picture, 30)));
  QTest::mouseClick(dialog->SearchButton, Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return !Tools().Searching(); }));
  EXPECT_GE(form->Internals().TrackBar1->value(), 30);

  // Switched on again, the curve shown is scored.
  scoresItem->trigger();
  EXPECT_TRUE(dialog->ScoreChoice->isEnabled());
  ASSERT_TRUE(WaitFor([&] { return Tools().CurveFinished() && window->Point(1).HasScore(); }))
      << window->Status().toStdString();
  EXPECT_GT(scored, 0);
  EXPECT_TRUE(ui.errors.empty());
}

TEST_F(CurveWindowTest, AWorkerThatCannotStartIsReported) {
  Load(PhotoPiece(64, 48), "photo.bmp");
  work::testing::FailThreadStarts(true);
  Tools().CurveAction->trigger();
  Tools().SearchAction->trigger();
  QTest::mouseClick(Tools().Dialog()->SearchButton, Qt::LeftButton);
  work::testing::FailThreadStarts(false);
  EXPECT_TRUE(Tools().CurveFinished());
  EXPECT_TRUE(Tools().Window()->Status().contains("スレッドを開始できません")) << Tools().Window()->Status().toStdString();
  EXPECT_FALSE(Tools().Searching());
  EXPECT_TRUE(Tools().Dialog()->Result->text().startsWith("探索できません")) << Tools().Dialog()->Result->text().toStdString();
  EXPECT_EQ(form->Internals().TrackBar1->value(), 90);

  // The next picture tries again.
  const QImage picture = Load(PhotoPiece(40, 30), "second.bmp");
  ASSERT_TRUE(WaitFor([&] { return Tools().CurveFinished(); }));
  EXPECT_EQ(Tools().Window()->Point(50).bytes, EncodedSize(picture, 50));
}

// The curve scores a tagged picture in its colour space, as the preview's scores do.
TEST_F(CurveWindowTest, TheCurveScoresATaggedPictureInItsColourSpace) {
  QImage picture = PhotoPiece(32, 24);
  picture.setColorSpace(QColorSpace(QColorSpace::ProPhotoRgb));
  form->LoadImageFile(SaveImage(picture, dir.File("prophoto.png"), "PNG"));
  std::atomic<int> tagged{0}, untagged{0};
  Tools().SetMetric([&](const QImage&, const QImage&, const judge::Control& control) {
    ++(control.colour && control.colour->Name() != "sRGB" ? tagged : untagged);
    return 50.0;
  });
  Tools().CurveAction->trigger();
  ASSERT_TRUE(WaitFor([&] { return Tools().CurveFinished(); }));
  EXPECT_GT(tagged.load(), 0);
  EXPECT_EQ(untagged.load(), 0);
}
