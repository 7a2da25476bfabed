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
#include <QStatusBar>
#include <QTest>
#include <QWheelEvent>
#include <QtCharts/QChartView>
#include <QtCharts/QValueAxis>
#include <atomic>
#include <chrono>
#include <cmath>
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

// A score axis fits its points: a round step, its ends on the step, the points inside
// with a little room, and no long stretch of axis where no point is.
TEST(ScoreAxis, FitsThePointsWithARoundStepAndALittleRoom) {
  const std::pair<double, double> cases[] = {{60, 92}, {-65, 95}, {62.5, 63.1}, {84, 84}, {-180, -20}, {70, 99.9}, {88, 90}};
  for (const auto& [least, most] : cases) {
    SCOPED_TRACE(testing::Message() << least << " to " << most);
    const ScoreAxisRange axis = ScoreAxisFor(least, most);
    const double power = std::pow(10.0, std::floor(std::log10(axis.step) + 1e-9));
    const double mantissa = axis.step / power;
    EXPECT_TRUE(std::abs(mantissa - 1) < 1e-9 || std::abs(mantissa - 2) < 1e-9 || std::abs(mantissa - 2.5) < 1e-9 ||
                std::abs(mantissa - 5) < 1e-9)
        << axis.step;
    EXPECT_NEAR(std::remainder(axis.low, axis.step), 0, 1e-9);
    EXPECT_NEAR(axis.high - axis.low, axis.step * axis.steps, 1e-9);
    EXPECT_LE(axis.steps, 8);
    EXPECT_LT(axis.low, least);
    EXPECT_GT(axis.high, std::min(most, 99.9));
    EXPECT_LE(axis.high, std::max(100.0, most + axis.step));
    // The points take at least half the axis, less only the rounding to a step.
    EXPECT_GE(std::max(most - least, 1.0) + 2 * axis.step, (axis.high - axis.low) / 2);
  }
}

// Alone or beside the other encoder's, the photographs' scores are not squeezed into
// a corner of a fixed scale.
TEST_F(CurveWindowTest, TheScoreAxisFitsTheCurveShown) {
  TCurveWindow window(nullptr);
  window.Clear(true);
  for (const bool comparing : {false, true}) {
    window.SetComparison(comparing, jpegcodec::Encoder::Standard);
    for (int q = 1; q <= 100; ++q) {
      window.SetPoint({q, 1000 + 50 * q, 55 + 0.35 * q});
      if (comparing) window.SetOtherPoint({q, 900 + 45 * q, 54 + 0.36 * q});
    }
    ASSERT_TRUE(WaitFor([&] { return window.ScoreAxis()->min() > 0; })) << comparing;
    EXPECT_GE(window.ScoreAxis()->min(), 40) << comparing;
    EXPECT_LE(window.ScoreAxis()->min(), 54) << comparing;
    EXPECT_GE(window.ScoreAxis()->max(), 90) << comparing;
    EXPECT_LE(window.ScoreAxis()->max(), 100) << comparing;
  }
}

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

// The answer speaks of the quality it chose: any other quality, set by any hand
// (the menu and the digit keys set the slider without its signal), takes it away.
TEST_F(CurveWindowTest, TheSearchAnswerGoesWithEveryChangeOfQuality) {
  const QImage picture = Load(PhotoPiece(64, 48), "photo.bmp");
  QSlider* slider = form->Internals().TrackBar1;
  auto* answer = form->Internals().StatusBar1->findChild<QLabel*>("SearchResultLabel");
  ASSERT_NE(answer, nullptr);
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"digit key 7", [&] {
         QApplication::setActiveWindow(form.get());  // the search's dialog had the keys
         QTest::keyClick(form.get(), Qt::Key_7);
       }},
      {"menu item", [&] { form->Internals().Quality[1]->trigger(); }},
      {"slider page step", [&] { slider->triggerAction(QAbstractSlider::SliderPageStepSub); }},
      {"slider wheel", [&] {
         QWheelEvent wheel(QPointF(5, 5), slider->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120),
                           Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
         QApplication::sendEvent(slider, &wheel);
       }},
  };
  for (const auto& [how, change] : changes) {
    Tools().ShowSearch();
    Tools().Dialog()->Bytes->setValue(EncodedSize(picture, 45));
    QTest::mouseClick(Tools().Dialog()->SearchButton, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !Tools().Searching(); })) << how;
    ASSERT_TRUE(answer->isVisibleTo(form.get())) << how;
    const int found = slider->value();
    change();
    ASSERT_NE(slider->value(), found) << how;
    EXPECT_FALSE(answer->isVisibleTo(form.get())) << how;
  }
}

// The budget reads as lumesa-cli reads --max-bytes; anything else is refused aloud
// and starts nothing.
TEST_F(CurveWindowTest, TheSearchBudgetTakesTheCommandLinesSizesAndRefusesTheRest) {
  Load(PhotoPiece(64, 48), "photo.bmp");
  Tools().ShowSearch();
  TByteBudgetEdit* budget = Tools().Dialog()->Bytes;
  const std::vector<std::pair<const char*, qint64>> read = {
      {"4096", 4096}, {"250k", 250000}, {"1.5M", 1500000}, {"1M", 1000000}, {"2Ki", 2048}, {"2Mi", 2097152}};
  for (const auto& [text, bytes] : read) {
    budget->setText(text);
    qint64 value = 0;
    EXPECT_TRUE(budget->Value(value)) << text;
    EXPECT_EQ(value, bytes) << text;
  }
  for (const char* text : {"1MB", "1 000", "-5", "0", "1.5", "k", "", "1,000"}) {
    budget->setText(text);
    const int before = form->Internals().TrackBar1->value();
    QTest::mouseClick(Tools().Dialog()->SearchButton, Qt::LeftButton);
    EXPECT_FALSE(Tools().Searching()) << text;
    EXPECT_TRUE(Tools().Dialog()->Result->text().contains("読めません")) << text;
    EXPECT_EQ(form->Internals().TrackBar1->value(), before) << text;
  }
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
