// SPDX-License-Identifier: GPL-3.0-or-later
// The views of the right pane: split view, difference map, pixel inspector, a file on
// the right, the overview, and the view kept in the settings.
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "CompareFixture.h"
#include "DiffMap.h"
#include "ImageControl.h"
#include "IniFile.h"
#include "Intake.h"
#include "JpegCodec.h"
#include "Overview.h"
#include "ViewportPreview.h"

// Zoom 1 and zoom 3 run the same checks. Each probe point is mapped back to its picture pixel by
// PixelUnder, so the expected colour comes from the pictures themselves and holds wherever the
// drag has scrolled the panes.
TEST_F(CompareTest, SplitShowsTheOriginalLeftOfTheDividerAndTheJpegRightAtTheSamePixels) {
  LoadCoarse(600, 300);
  Press(Qt::Key_S);
  ASSERT_EQ(Compare().CurrentMode(), TCompareView::Mode::Split);
  const int divider = Compare().DividerX();
  // The half is rounded up: a viewport 401 wide puts the divider at 201, one 400 wide at 200.
  EXPECT_EQ(divider, (form->Internals().ScrollBox2->viewport()->width() + 1) / 2);

  // At zoom 1 the drag offsets are zero, so nothing scrolls. At zoom 3 the mouse goes from (300,
  // 200) to (226, 158), which pulls the picture left and up under a divider that must stay put.
  for (int zoom : {1, 3}) {
    while (form->Internals().ZoomFactor < zoom) form->ZoomInSpeedButtonClick();
    Screen();
    // Scrolled by a drag after that paint, so the screen holds pixels the scroll moved.
    QTest::mousePress(form->Internals().Image1, Qt::LeftButton, {}, QPoint(300, 200));
    QTest::mouseMove(form->Internals().Image1, QPoint(300 - 37 * (zoom - 1), 200 - 21 * (zoom - 1)));
    QTest::mouseRelease(form->Internals().Image1, Qt::LeftButton, {},
                        QPoint(300 - 37 * (zoom - 1), 200 - 21 * (zoom - 1)));
    EXPECT_EQ(Compare().DividerX(), divider) << "the divider stays with the pane";
    const QImage screen = Screen();
    for (int y : {5, 101, 250}) {
      // Zero is left out because the divider's white line covers that column, which is checked on
      // its own below. The offsets of 2 catch a boundary that is slightly off.
      for (int dx : {-150, -40, -2, 2, 40, 150}) {
        const QPoint at(divider + dx, y);
        const QPoint pixel = PixelUnder(at);
        EXPECT_EQ(ShownAt(screen, at), dx < 0 ? Original(pixel) : Jpeg(pixel))
            << "zoom " << zoom << " at " << dx << "," << y;
      }
      EXPECT_EQ(ShownAt(screen, {divider, y}), qRgb(255, 255, 255)) << "the line";
    }
    // Guards the loop above: were the two pictures equal here, the colour checks could pass with
    // the sides swapped or with one picture drawn across the whole pane.
    ASSERT_NE(Original(PixelUnder({divider - 3, 101})), Jpeg(PixelUnder({divider - 3, 101})));
  }
  Press(Qt::Key_S);
  EXPECT_EQ(Compare().CurrentMode(), TCompareView::Mode::Dual);
  EXPECT_TRUE(form->Internals().Image2->StandIn().isNull());
}

// Two drags differ only in how far from the divider they start: 3 pixels away takes hold of it, 8
// pixels away pans. Each checks both the divider and the scroll positions, so neither drag may do
// the other's work.
TEST_F(CompareTest, APressNearTheDividerMovesItAnyOtherDragsBothPanes) {
  LoadCoarse(600, 300);
  form->ZoomInSpeedButtonClick();
  form->ZoomInSpeedButtonClick();
  Compare().SplitItem->trigger();
  ScrollTo(form->Internals().ScrollBox1, {300, 100});
  ScrollTo(form->Internals().ScrollBox2, {300, 100});
  // Mouse events take the image's own coordinates, while the divider is fixed in the viewport. The
  // position is read at each call, since a pan moves the image between the press and the release;
  // a value kept from before would send the release to another place.
  auto at = [&](QPoint inViewport) { return inViewport - form->Internals().Image2->pos(); };
  const int divider = Compare().DividerX();

  QTest::mousePress(form->Internals().Image2, Qt::LeftButton, {}, at({divider + 3, 120}));
  QTest::mouseMove(form->Internals().Image2, at({divider + 43, 150}));
  QTest::mouseRelease(form->Internals().Image2, Qt::LeftButton, {}, at({divider + 43, 150}));
  // The grab offset of 3 is kept: the mouse ends at divider + 43, so the divider ends at divider +
  // 40 and does not jump to the mouse. The 30 pixels of downward movement count for nothing.
  EXPECT_EQ(Compare().DividerX(), divider + 40);
  EXPECT_EQ(Position(form->Internals().ScrollBox2), QPoint(300, 100));
  EXPECT_EQ(form->Internals().Image2->Divider(), divider + 40);

  QTest::mousePress(form->Internals().Image2, Qt::LeftButton, {}, at({divider + 40 + 8, 120}));
  EXPECT_TRUE(form->Internals().Dragging);
  QTest::mouseMove(form->Internals().Image2, at({divider + 40 + 8 - 30, 110}));
  QTest::mouseRelease(form->Internals().Image2, Qt::LeftButton, {}, at({divider + 40 + 8 - 30, 110}));
  // Dragging by -30, -10 moves the content with the mouse, so the scroll values grow: 300 + 30 and
  // 100 + 10. Both panes must arrive at the same place.
  EXPECT_EQ(Position(form->Internals().ScrollBox1), QPoint(330, 110));
  EXPECT_EQ(Position(form->Internals().ScrollBox2), QPoint(330, 110));
  EXPECT_EQ(Compare().DividerX(), divider + 40);
}

TEST_F(CompareTest, DifferenceMapFollowsTheQualityAndTheChosenMap) {
  LoadCoarse(64, 48);
  // Builds the expected map afresh from the pictures now loaded, so it follows a change of
  // quality. The amplification lives only in the colour table; both sides are converted to RGB32
  // so that the comparison is of colours and not of indices alone.
  auto errorMap = [&](int amplification) {
    QImage map =
        judge::ErrorMap(form->Internals().Image1->Picture().DisplayImage(), form->Internals().Image2->Picture().DisplayImage());
    map.setColorTable(judge::ErrorPalette(amplification));
    return map.convertToFormat(QImage::Format_RGB32);
  };
  auto standIn = [&] { return form->Internals().Image2->StandIn().convertToFormat(QImage::Format_RGB32); };
  auto legend = [&] { return form->Internals().StatusBar1->findChild<QWidget*>("MapLegend"); };

  Press(Qt::Key_D);
  EXPECT_EQ(standIn(), errorMap(4));  // ×4 at first
  EXPECT_TRUE(legend()->isVisible());
  const QImage screen = Screen();
  EXPECT_EQ(ShownAt(screen, form->Internals().Image2->pos() + QPoint(10, 10)), errorMap(4).pixel(10, 10) | 0xff000000u);

  // The order matters: item 0 comes last and leaves amplification 1 chosen, which the check after
  // the quality change relies on.
  for (int i : {2, 0}) {
    Compare().MapItems[i]->trigger();
    EXPECT_EQ(standIn(), errorMap(TCompareView::Amplification(Compare().Map()))) << "item " << i;
  }
  // The map mode stays on while the quality changes, so the new map must appear without D being
  // pressed again.
  Press(Qt::Key_5);  // a new quality, a new map
  ASSERT_EQ(form->Internals().TrackBar1->value(), 50);
  EXPECT_EQ(standIn(), errorMap(1));

  // The Butteraugli map is the scores' own result; with the scores off the status says
  // why there is none.
  QAction* scoresItem = form->Internals().Judge1->findChild<QAction*>("Scores1");
  scoresItem->trigger();
  Compare().MapItems[3]->trigger();
  EXPECT_TRUE(form->Internals().Image2->StandIn().isNull());
  EXPECT_FALSE(legend()->isVisible());
  EXPECT_TRUE(StatusText("RightPaneLabel").contains(QString::fromUtf8("オフ")));
  scoresItem->trigger();
  // The result arrives later than the click that turns the scores on, so the map has to be waited
  // for; the error maps above were there as soon as they were asked for.
  ASSERT_TRUE(WaitFor([&] { return !form->Internals().Image2->StandIn().isNull(); }));
  const auto result = form->Internals().Scores->LatestButteraugli();
  ASSERT_NE(result, nullptr);
  // The distances are one per pixel in a plain vector, so the picture's size, 64 by 48, has to be
  // given along with them.
  EXPECT_EQ(standIn(), judge::ButteraugliMap(result->map, 64, 48).convertToFormat(QImage::Format_RGB32));
  EXPECT_TRUE(legend()->isVisible());

  Press(Qt::Key_D);
  EXPECT_EQ(Compare().CurrentMode(), TCompareView::Mode::Dual);
  EXPECT_TRUE(form->Internals().Image2->StandIn().isNull());
  EXPECT_FALSE(legend()->isVisible());
}

// Holding back the whole encode keeps the window in its in-between state for as long as the checks
// need: the visible part is already at quality 11 while the full picture is still at 10. Split
// must draw the new part, but the map must stay with the old full picture and name its quality.
TEST_F(CompareTest, WhileTheSlidersQualityIsPendingSplitShowsItAndTheMapSaysWhichQualityItIs) {
  std::vector<std::function<void()>> held;  // the whole picture's encode, run when the test says
  // Set before the picture is loaded. The tasks are only stored, so the pending state cannot end
  // until the loop further down runs them.
  form->Internals().ViewportPreview->Runner = [&](std::function<void()> task) { held.push_back(std::move(task)); };
  LoadCoarse(300, 200);
  // A copy of the QImage keeps the quality 10 pixels even after the pane has taken the new
  // picture.
  const QImage before = form->Internals().Image2->Picture().DisplayImage();
  QTest::keyClick(form->Internals().TrackBar1, Qt::Key_Right);  // by hand: the visible part at once
  ASSERT_EQ(form->Internals().TrackBar1->value(), 11);
  ASSERT_TRUE(form->Internals().ViewportPreview->Pending());
  const QImage& patch = form->Internals().Image2->Patch();
  ASSERT_FALSE(patch.isNull());

  Press(Qt::Key_S);
  const int divider = Compare().DividerX();
  const QImage screen = Screen();
  const QPoint right(divider + 30, 50), left(divider - 30, 50);
  // The patch covers only part of the picture, so its own origin is subtracted first: with a patch
  // at (16, 8), picture pixel (100, 50) is patch pixel (84, 42). The alpha bits are set because
  // the comparison covers all 32 bits.
  const QRgb pending = patch.pixel(PixelUnder(right) - form->Internals().Image2->PatchAt()) | 0xff000000u;
  // If both qualities gave the same colour here, the next check could not tell the patch from the
  // old picture.
  ASSERT_NE(pending, before.pixel(PixelUnder(right)) | 0xff000000u);
  EXPECT_EQ(ShownAt(screen, right), pending);
  EXPECT_EQ(ShownAt(screen, left), Original(PixelUnder(left)));

  Press(Qt::Key_D);
  ASSERT_FALSE(form->Internals().Image2->StandIn().isNull());
  EXPECT_EQ(form->Internals().Image2->StandIn().pixelIndex(100, 100),
            judge::ErrorMap(form->Internals().Image1->Picture().DisplayImage(), before).pixelIndex(100, 100));
  EXPECT_TRUE(StatusText("RightPaneLabel").contains(QString::fromUtf8("画質 11 の全体を符号化中: マップは画質 10")))
      << StatusText("RightPaneLabel").toStdString();

  // The task may not have been handed over yet, and after it has run its result may still need the
  // event loop, hence a wait on either side of the loop.
  ASSERT_TRUE(WaitFor([&] { return !held.empty(); }));
  for (auto& task : held) task();
  ASSERT_TRUE(WaitFor([&] { return !form->Internals().ViewportPreview->Pending(); }));
  EXPECT_FALSE(StatusText("RightPaneLabel").contains(QString::fromUtf8("符号化中")));
  EXPECT_EQ(form->Internals().Image2->StandIn().pixelIndex(100, 100),
            judge::ErrorMap(form->Internals().Image1->Picture().DisplayImage(), form->Internals().Image2->Picture().DisplayImage())
                .pixelIndex(100, 100));
}

TEST_F(CompareTest, TheMapOfALargePictureIsMadeOffTheWindowsThread) {
  LoadCoarse(1100, 1000);
  Press(Qt::Key_D);
  EXPECT_TRUE(form->Internals().Image2->StandIn().isNull());
  EXPECT_TRUE(StatusText("RightPaneLabel").contains(QString::fromUtf8("計算中")));
  ASSERT_TRUE(WaitFor([&] { return !form->Internals().Image2->StandIn().isNull(); }));
  EXPECT_EQ(form->Internals().Image2->StandIn().pixelIndex(500, 400),
            judge::ErrorMap(form->Internals().Image1->Picture().DisplayImage(), form->Internals().Image2->Picture().DisplayImage())
                .pixelIndex(500, 400));
}

// Butteraugli of a large picture: each tile shows in the map as soon as it lands (a
// map coloured whole on a worker for every tile was outrun by the next one and showed
// nothing new until the run ended), and the tiles under the view are asked for first,
// also after a scroll while the run goes on.
TEST_F(CompareTest, ButteraugliTilesShowAsTheyComeAndTheViewGoesFirst) {
  // Shared pointers, because the metric below captures them by value and may still be running
  // after this test's locals are gone, for instance when an assertion ends the test early.
  auto step = std::make_shared<std::atomic<int>>(0);  // 1: the second tile, 2: the end
  auto order = std::make_shared<std::shared_ptr<const judge::TileOrder>>();
  auto orderMutex = std::make_shared<std::mutex>();
  ScoreMetrics metrics = KnownMetrics();
  // Stands in for the real metric and stops at two gates, so the test decides when each tile
  // lands. Only after the second gate does it call the known metric, whose result then replaces
  // the tiles.
  metrics.butteraugli = [step, order, orderMutex, known = metrics.butteraugli](
                            const QImage& a, const QImage& b, const judge::Control& control,
                            const judge::ButteraugliTiling& tiling) {
    {
      std::lock_guard<std::mutex> lock(*orderMutex);
      *order = tiling.order;
    }
    auto waitFor = [&](int reached) {
      while (step->load() < reached) {
        // Without this check a cancelled run would wait for ever whenever the test ends before
        // raising the step.
        if (control.Cancelled()) throw judge::Cancelled();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    };
    // The first tile lands before the map is even chosen, so opening the map later must also show
    // tiles that came earlier.
    tiling.tileDone(QRect(512, 512, 100, 80), std::vector<float>(100 * 80, 3.0f));
    waitFor(1);
    tiling.tileDone(QRect(0, 0, 60, 40), std::vector<float>(60 * 40, 1.5f));
    waitFor(2);
    return known(a, b, control, tiling);
  };
  form->Internals().Scores->UseMetrics(metrics);
  LoadCoarse(1100, 1000);
  const TPreviewScores& scores = *form->Internals().Scores;
  ASSERT_TRUE(WaitFor([&] { return scores.ButteraugliTilesDone().size() == 1; }));
  Press(Qt::Key_D);
  Compare().MapItems[3]->trigger();
  // With no map the answer is -1, which no palette index equals, so a missing map cannot be taken
  // for a pixel still at 0.
  auto shown = [&](QPoint at) {
    const QImage& map = form->Internals().Image2->StandIn();
    return map.isNull() ? -1 : map.pixelIndex(at);
  };
  // A distance of 3.0 is stored as three times the steps per unit. Pixels whose tile has not
  // landed stay at index 0.
  EXPECT_EQ(shown({560, 560}), 3 * judge::kButteraugliSteps);
  EXPECT_EQ(shown({10, 10}), 0);
  step->store(1);
  ASSERT_TRUE(WaitFor([&] { return scores.ButteraugliTilesDone().size() == 2; }));
  // The expected index comes from a one-pixel map of the same distance, so the rounding is the
  // map's own and is not repeated here.
  EXPECT_EQ(shown({10, 10}), judge::ButteraugliMap({1.5f}, 1, 1).pixelIndex(0, 0));
  EXPECT_EQ(shown({560, 560}), 3 * judge::kButteraugliSteps);
  // The worker is held at the second gate, which proves that both tiles were shown during the run
  // and not by its end.
  EXPECT_EQ(scores.View().butteraugli.state, ShownScore::State::Running);

  // The order object is shared with the running metric, so the pointer is read under the same lock
  // that guards its writing. Before the metric has run it is null, which gives an empty list.
  auto preferred = [&] {
    std::lock_guard<std::mutex> lock(*orderMutex);
    return *order ? (*order)->Preferred() : std::vector<QRect>();
  };
  ASSERT_FALSE(preferred().empty());
  EXPECT_TRUE(preferred().front().contains(QPoint(0, 0)));
  // Both panes go to their far corner, so each preferred rectangle must now hold the last pixel,
  // (1099, 999), and none may still reach back to the first view's corner.
  for (QScrollArea* pane : {form->Internals().ScrollBox1, form->Internals().ScrollBox2}) ScrollTo(pane, Maximum(pane));
  const std::vector<QRect> now = preferred();
  ASSERT_FALSE(now.empty());
  for (const QRect& rect : now) {
    EXPECT_TRUE(rect.contains(QPoint(1099, 999))) << rect.x() << "," << rect.y();
    EXPECT_FALSE(rect.contains(QPoint(0, 0)));
  }

  step->store(2);
  ASSERT_TRUE(WaitFor([&] {
    return scores.View().butteraugli.state == ShownScore::State::Done &&
           shown({560, 560}) == judge::ButteraugliMap({0.5f}, 1, 1).pixelIndex(0, 0);
  }));
}

TEST_F(CompareTest, TheInspectorShowsBothPicturesValuesUnderTheMouse) {
  LoadCoarse(60, 40);
  form->ZoomInSpeedButtonClick();
  form->ZoomInSpeedButtonClick();
  const QPoint pixel(17, 9);
  const QRgb a = Original(pixel), b = Jpeg(pixel);
  auto rgb = [](QRgb c) { return QString("%1 %2 %3").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c)); };
  // A plus is added to a rise only: 5 gives "+5", 0 gives "0", and -3 keeps the minus it already
  // has.
  auto change = [](int v) { return (v > 0 ? "+" : "") + QString::number(v); };
  const QString expected = QString::fromUtf8("x 17 y 9   元の画像 %1   JPEG %2   差 %3 %4 %5")
                               .arg(rgb(a), rgb(b), change(qRed(b) - qRed(a)), change(qGreen(b) - qGreen(a)),
                                    change(qBlue(b) - qBlue(a)));
  ASSERT_NE(a, b);
  for (TImage* image : {form->Internals().Image1, form->Internals().Image2}) {
    // At zoom 3 pixel (17, 9) covers x 51 to 53 and y 27 to 29. The point (53, 27) is its last
    // column and first row, so rounding 53 / 3 to the nearest, 18, would name the wrong pixel.
    QTest::mouseMove(image, QPoint(17 * 3 + 2, 9 * 3));
    EXPECT_TRUE(WaitFor([&] { return StatusText("InspectorLabel") == expected; }))
        << StatusText("InspectorLabel").toStdString();
  }
  // Sent by hand so that the test does not depend on where the real mouse pointer is.
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(form->Internals().Image2, &leave);
  EXPECT_TRUE(StatusText("InspectorLabel").isEmpty());
}

TEST_F(CompareTest, AJpegFileOfTheSameSizeTakesTheRightPaneUntilAQualityIsChosen) {
  const std::string picture = LoadPicture(80, 60);
  const QString encoderCaption = form->windowTitle();
  const QImage original = form->Internals().Image1->Picture().DisplayImage();
  const std::string other = dir.File("other.jpg");
  // Quality 15 gives bytes unlike the encoder's own at 90, so the checks below can tell the file
  // from the JPEG it replaces.
  const std::vector<uint8_t> bytes = jpegcodec::Encode(original, 15);
  WriteBytes(other, bytes);

  ui.openAnswers.push_back(other);
  Compare().RightFileItem->trigger();
  ASSERT_TRUE(ui.errors.empty()) << ui.errors.front();
  EXPECT_EQ(Compare().RightFile(), other);
  EXPECT_EQ(form->windowTitle().toStdString(),
            "photo.bmp / " + MakeReport(static_cast<int64_t>(ReadBytes(picture).size()), bytes.size()));
  EXPECT_EQ(form->Internals().Image2->Picture().Jpeg()->HeldData(), bytes);  // what the save writes
  EXPECT_EQ(form->Internals().Image2->Picture().DisplayImage(), jpegcodec::Decode(bytes.data(), bytes.size()));
  EXPECT_TRUE(StatusText("RightPaneLabel").contains("other.jpg"));
  // Bits per pixel come from the file's size over 80 × 60 = 4800 pixels: 1200 bytes would be 9600
  // bits, or 2.0.
  EXPECT_DOUBLE_EQ(form->Internals().Scores->View().bitsPerPixel, bytes.size() * 8.0 / (80 * 60)) << "the scores judge the file";

  // Refused: another size, and a file that is no JPEG. Nothing changes.
  const std::string small = dir.File("small.jpg"), text = dir.File("text.jpg");
  // Only the width differs, 40 against 80, so comparing heights alone would let this file in.
  WriteBytes(small, jpegcodec::Encode(original.copy(0, 0, 40, 60), 90));
  WriteText(text, "not a picture");
  for (const std::string& refused : {small, text}) {
    ui.errors.clear();
    ui.openAnswers.push_back(refused);
    Compare().RightFileItem->trigger();
    ASSERT_EQ(ui.errors.size(), 1u) << refused;
    if (refused == small) {
      EXPECT_NE(ui.errors[0].find("40×60"), std::string::npos) << ui.errors[0];
    }
    EXPECT_EQ(Compare().RightFile(), other);
    EXPECT_EQ(form->Internals().Image2->Picture().Jpeg()->HeldData(), bytes);
  }

  // Choosing the quality already set must still drop the file, even though the number does not
  // change; the caption then returns to the one from before.
  form->Quality100Click(form->Internals().Quality[1]);  // 90, the quality it had
  EXPECT_TRUE(Compare().RightFile().empty());
  EXPECT_EQ(form->windowTitle(), encoderCaption);
}

TEST_F(CompareTest, OverviewFitsThePictureAndAClickCentresBothPanesThereAtTheZoomBefore) {
  LoadCoarse(600, 300);
  for (int i = 0; i < 2; ++i) form->ZoomInSpeedButtonClick();
  ScrollTo(form->Internals().ScrollBox1, {0, 0});
  ScrollTo(form->Internals().ScrollBox2, {0, 0});
  Press(Qt::Key_W);
  TOverview& overview = Compare().Overview();
  ASSERT_TRUE(overview.Visible());
  const QRect area = overview.FittedArea();
  const QSize view = form->Internals().ScrollBox2->viewport()->size();
  EXPECT_TRUE(area.width() == view.width() || area.height() == view.height());
  // The picture is 600 by 300, a ratio of 2. The tolerance allows for sides rounded to whole
  // pixels, such as 401 by 200, which gives 2.005.
  EXPECT_NEAR(double(area.width()) / area.height(), 2.0, 0.02);

  // Finds whatever widget lies on top at that point. It must not be the image, or the click below
  // would not reach the overview.
  QWidget* pane = form->Internals().ScrollBox2->viewport()->childAt(area.topLeft() + QPoint(100, 50));
  ASSERT_NE(pane, form->Internals().Image2);
  // The middle of the clicked pixel, scaled to the picture. With an area 400 wide, 100.5 × 600 /
  // 400 gives x = 150.75.
  const QPointF spot((100 + 0.5) * 600 / area.width(), (50 + 0.5) * 300 / area.height());
  QTest::mouseClick(pane, Qt::LeftButton, {}, area.topLeft() + QPoint(100, 50));
  EXPECT_FALSE(overview.Visible());
  EXPECT_EQ(form->Internals().ZoomFactor, 3.0);
  for (QScrollArea* scroll : {form->Internals().ScrollBox1, form->Internals().ScrollBox2}) {
    const QSize v = scroll->viewport()->size();
    // The spot at zoom 3, less half the viewport, puts it in the centre: 150.75 × 3 - 200 =
    // 252.25, so 252 for a viewport 400 wide. Near an edge the clamp holds the result within what
    // the scroll bar can reach.
    const QPoint expected(
        std::clamp(int(std::lround(spot.x() * 3 - v.width() / 2.0)), 0, Maximum(scroll).x()),
        std::clamp(int(std::lround(spot.y() * 3 - v.height() / 2.0)), 0, Maximum(scroll).y()));
    EXPECT_EQ(Position(scroll), expected);
  }

  // W again leaves the overview where the panes were.
  const QPoint before = Position(form->Internals().ScrollBox2);
  Press(Qt::Key_W);
  Press(Qt::Key_W);
  EXPECT_FALSE(overview.Visible());
  EXPECT_EQ(Position(form->Internals().ScrollBox2), before);
}

// Each window lives in its own block, so it has closed and written its settings before the next
// one reads them. The fixture's window is closed first for the same reason.
TEST_F(CompareTest, TheViewIsKeptAcrossARestartAndDefaultsWriteNothing) {
  Close();
  {
    FormWindow first(*this, {}, FormShow::Exposed);
    ASSERT_TRUE(first.form->close());
    EXPECT_EQ(ReadText(iniPath).find("[view]"), std::string::npos) << ReadText(iniPath);
  }
  {
    FormWindow second(*this, {}, FormShow::Exposed);
    // Split is chosen first so that the map item has a mode to change: picking a map must itself
    // switch the view to the difference.
    second.form->Internals().Compare->SplitItem->trigger();
    second.form->Internals().Compare->MapItems[2]->trigger();  // a map chosen, the difference shown
    second.form->Internals().Compare->PeriodItems[2]->trigger();
    ASSERT_TRUE(second.form->close());
  }
  const TIniFile ini(iniPath);
  // The fallbacks passed here differ from the expected values, so a key that was never written
  // fails the check.
  EXPECT_EQ(ini.ReadString("view", "mode", ""), "difference");
  EXPECT_EQ(ini.ReadString("view", "map", ""), "error16");
  EXPECT_EQ(ini.ReadInteger("view", "flicker", 0), 1000);
  {
    FormWindow third(*this, {}, FormShow::Exposed);
    EXPECT_EQ(third.form->Internals().Compare->CurrentMode(), TCompareView::Mode::Difference);
    EXPECT_EQ(third.form->Internals().Compare->Map(), TCompareView::MapKind::Error16);
    EXPECT_EQ(third.form->Internals().Compare->FlickerPeriod(), 1000);
    EXPECT_TRUE(third.form->Internals().Compare->DifferenceItem->isChecked());
  }
  // Damaged values fall back to the defaults, or into range.
  WriteText(iniPath, "[view]\nmode=sideways\nmap=\nflicker=-40\n");
  FormWindow fourth(*this, {}, FormShow::Exposed);
  EXPECT_EQ(fourth.form->Internals().Compare->CurrentMode(), TCompareView::Mode::Dual);
  EXPECT_EQ(fourth.form->Internals().Compare->Map(), TCompareView::MapKind::Error4);
  EXPECT_EQ(fourth.form->Internals().Compare->FlickerPeriod(), 50);
}
