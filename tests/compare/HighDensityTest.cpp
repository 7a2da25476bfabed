// SPDX-License-Identifier: GPL-3.0-or-later
// On a high-density screen (device pixel ratio 2) zoom 1 is still one picture pixel
// per screen pixel: the panes, the split view, the inspector, the overview's click and
// the visible part of a pending quality all follow device pixels, and a move to a
// screen of another density keeps that and the panes' middle.
#include "Bitmap.h"
#include "CompareFixture.h"
#include "ImageControl.h"
#include "Overview.h"
#include "TestScreens.h"
#include "ViewportPreview.h"

namespace {
const bool kDensity2 = UseTwoTestScreens();

// What a device pixel of a control shows at an n-fold drawn size: picture pixel x ÷ n.
QRgb Expected(const QImage& picture, int zoom, QPoint device) {
  return picture.pixel(device.x() / zoom, device.y() / zoom) | 0xff000000u;
}
}  // namespace

class HighDensityTest : public CompareTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kDensity2);
    CompareTest::SetUp();
    ASSERT_EQ(form->devicePixelRatioF(), 2.0);
  }
  // The window drawn in device pixels (the test screen's grab gives control pixels);
  // a point of the right pane's viewport (in its own coordinates) is at twice its
  // place in the window.
  QImage DeviceScreen() {
    QApplication::processEvents();
    QImage screen = form->grab().toImage();
    EXPECT_EQ(screen.width(), form->width() * 2);
    return screen;
  }
  QRgb DeviceShownAt(const QImage& screen, QWidget* viewport, QPoint device) {
    return screen.pixel(viewport->mapTo(form.get(), QPoint(0, 0)) * 2 + device) | 0xff000000u;
  }
  // The picture pixel under a device pixel of the right pane's viewport.
  QPoint DevicePixelUnder(QPoint device, int zoom) {
    const QPoint at = device - form->Internals().Image2->pos() * 2;
    return {at.x() / zoom, at.y() / zoom};
  }
};

TEST(HighDensityControl, EachDevicePixelShowsItsPicturePixelAndTheRestShowsTheGround) {
  ASSERT_TRUE(kDensity2);
  const QImage source = MakeTestImage(5, 3);  // odd: the drawn size is no whole number of control pixels
  TPicture picture;
  picture.Assign(TBitmap(source));
  QWidget ground;
  ground.setAutoFillBackground(true);
  ground.setPalette(QPalette(QColor(Qt::magenta)));
  TImage image(&ground);
  image.SetPicture(picture);
  for (int zoom : {1, 3}) {
    SCOPED_TRACE("zoom " + std::to_string(zoom));
    image.SetSize(5 * zoom, 3 * zoom);
    ASSERT_EQ(image.size(), QSize((5 * zoom + 1) / 2, (3 * zoom + 1) / 2));
    ground.resize(image.size());
    const QImage shown = image.grab().toImage();
    ASSERT_EQ(shown.size(), image.size() * 2);
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x) {
        const bool drawn = x < 5 * zoom && y < 3 * zoom;
        ASSERT_EQ(shown.pixel(x, y), drawn ? Expected(source, zoom, {x, y}) : QColor(Qt::magenta).rgb())
            << "device pixel " << x << "," << y;
      }
    // Half a control pixel is a device pixel.
    EXPECT_EQ(image.PicturePixelAt(QPointF(1.5, 0.5)), QPoint(3 / zoom, 1 / zoom));
    EXPECT_EQ(image.PicturePixelAt(QPointF(5 * zoom / 2.0, 0)), QPoint(-1, -1)) << "the ground";
    // Control column 1 is device columns 2 and 3; row 0 is rows 0 and 1.
    EXPECT_EQ(image.PictureArea(QRect(1, 0, 1, 1)), zoom == 1 ? QRect(2, 0, 2, 2) : QRect(0, 0, 2, 1));
    EXPECT_EQ(image.ControlPoint(QPointF(2, 1)), QPointF(zoom, zoom / 2.0));
  }
}

TEST_F(HighDensityTest, ZoomOneShowsOnePicturePixelPerDevicePixelInBothPanesAndSplit) {
  LoadCoarse(600, 300);
  const QImage original = form->Internals().Image1->Picture().DisplayImage();
  const QImage jpeg = form->Internals().Image2->Picture().DisplayImage();
  EXPECT_EQ(form->Internals().Image2->size(), QSize(300, 150));
  QImage screen = DeviceScreen();
  for (QPoint device : {QPoint(0, 0), QPoint(1, 0), QPoint(1, 1), QPoint(257, 131), QPoint(258, 131)}) {
    EXPECT_EQ(DeviceShownAt(screen, form->Internals().ScrollBox1->viewport(), device), Expected(original, 1, device));
    EXPECT_EQ(DeviceShownAt(screen, form->Internals().ScrollBox2->viewport(), device), Expected(jpeg, 1, device));
  }

  Press(Qt::Key_S);
  const int divider = Compare().DividerX() * 2;  // in device pixels
  for (int zoom : {1, 3}) {
    while (form->Internals().ZoomFactor < zoom) form->ZoomInSpeedButtonClick();
    QTest::mousePress(form->Internals().Image1, Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseMove(form->Internals().Image1, QPoint(100 - 17 * (zoom - 1), 100 - 9 * (zoom - 1)));
    QTest::mouseRelease(form->Internals().Image1, Qt::LeftButton, {},
                        QPoint(100 - 17 * (zoom - 1), 100 - 9 * (zoom - 1)));
    screen = DeviceScreen();
    for (int y : {4, 101, 250}) {
      for (int dx : {-150, -7, -3, 4, 8, 150}) {  // the line is -2 to 3
        const QPoint at(divider + dx, y);
        const QPoint pixel = DevicePixelUnder(at, zoom);
        const QRgb expected = (dx < 0 ? original : jpeg).pixel(pixel) | 0xff000000u;
        EXPECT_EQ(DeviceShownAt(screen, form->Internals().ScrollBox2->viewport(), at), expected)
            << "zoom " << zoom << " at " << dx << "," << y;
      }
    }
  }
}

TEST_F(HighDensityTest, TheInspectorReadsThePixelUnderTheMousesDevicePixel) {
  LoadCoarse(60, 40);
  // As the screen reports the mouse: to the window, in control pixels with a fraction
  // that Qt drops on the way to the pane.
  const struct {
    QPointF at;  // in the right pane's control
    const char* shown;
  } cases[] = {{{8.5, 4.5}, "x 17 y 9 "}, {{8, 4}, "x 16 y 8 "}, {{0.5, 0}, "x 1 y 0 "}};
  for (const auto& c : cases) {
    const QPointF inWindow = c.at + QPointF(form->Internals().Image2->mapTo(form.get(), QPoint(0, 0)));
    QMouseEvent move(QEvent::MouseMove, inWindow, inWindow, form->mapToGlobal(inWindow), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(form->windowHandle(), &move);
    EXPECT_TRUE(WaitFor([&] { return StatusText("InspectorLabel").startsWith(c.shown); }))
        << c.shown << " shows " << StatusText("InspectorLabel").toStdString();
  }
}

TEST_F(HighDensityTest, AClickInTheOverviewCentresBothPanesOnThatSpot) {
  LoadCoarse(1200, 600);
  form->ZoomInSpeedButtonClick();
  Press(Qt::Key_W);
  TOverview& overview = Compare().Overview();
  ASSERT_TRUE(overview.Visible());
  const QRect area = overview.FittedArea();
  QWidget* pane = form->Internals().ScrollBox2->viewport()->childAt(area.topLeft() + QPoint(100, 100));
  const QPointF spot((100 + 0.5) * 1200 / area.width(), (100 + 0.5) * 600 / area.height());
  QTest::mouseClick(pane, Qt::LeftButton, {}, area.topLeft() + QPoint(100, 100));
  ASSERT_FALSE(overview.Visible());
  for (auto [scroll, image] :
       {std::pair{form->Internals().ScrollBox1, form->Internals().Image1}, std::pair{form->Internals().ScrollBox2, form->Internals().Image2}}) {
    // The pane's middle shows the spot: zoom 2 is two device pixels, one control pixel,
    // a picture pixel.
    const QPoint middle =
        QPoint(scroll->viewport()->width(), scroll->viewport()->height()) / 2 - image->pos();
    const QPoint shown = image->PicturePixelAt(middle);
    EXPECT_NEAR(shown.x(), spot.x(), 1.0);
    EXPECT_NEAR(shown.y(), spot.y(), 1.0);
  }
}

TEST_F(HighDensityTest, TheHandsQualityPreviewsEveryVisibleDevicePixel) {
  std::vector<std::function<void()>> held;  // the whole picture's encode, never run here
  form->Internals().ViewportPreview->Runner = [&](std::function<void()> task) { held.push_back(std::move(task)); };
  LoadCoarse(1500, 1000);
  ScrollTo(form->Internals().ScrollBox2, {101, 53});  // odd: half a picture pixel more at each edge
  QTest::keyClick(form->Internals().TrackBar1, Qt::Key_Right);
  ASSERT_TRUE(form->Internals().ViewportPreview->Pending());
  const QRect visible =
      QRect(-form->Internals().Image2->pos(), form->Internals().ScrollBox2->viewport()->size()).intersected(form->Internals().Image2->rect());
  EXPECT_TRUE(form->Internals().Image2->PatchArea().contains(visible));
  const QRect part = form->Internals().Image2->PictureArea(visible);
  EXPECT_EQ(part, QRect(visible.topLeft() * 2, visible.size() * 2));
  EXPECT_TRUE(QRect(form->Internals().Image2->PatchAt(), form->Internals().Image2->Patch().size()).contains(part));
}

TEST_F(HighDensityTest, OnAScreenOfAnotherDensityThePanesKeepTrueSizeAndTheirMiddle) {
  LoadCoarse(600, 300);
  form->ZoomInSpeedButtonClick();
  form->ZoomInSpeedButtonClick();
  ScrollTo(form->Internals().ScrollBox1, {217, 101});
  ScrollTo(form->Internals().ScrollBox2, {217, 101});
  auto middle = [&](QScrollArea* pane, TImage* image) {
    return image->PicturePixelAt(QPointF(pane->viewport()->width() / 2.0, pane->viewport()->height() / 2.0) -
                                 QPointF(image->pos()));
  };
  const QPoint before = middle(form->Internals().ScrollBox2, form->Internals().Image2);
  QScreen* low = nullptr;
  for (QScreen* screen : QGuiApplication::screens())
    if (screen->name() == "low") low = screen;
  ASSERT_NE(low, nullptr);
  form->windowHandle()->setScreen(low);
  ASSERT_TRUE(WaitFor([&] { return form->devicePixelRatioF() == 1.0; }));
  for (auto [pane, image] :
       {std::pair{form->Internals().ScrollBox1, form->Internals().Image1}, std::pair{form->Internals().ScrollBox2, form->Internals().Image2}}) {
    EXPECT_TRUE(WaitFor([&] { return image->size() == QSize(1800, 900); })) << image->width();
    const QPoint after = middle(pane, image);
    EXPECT_LE((after - before).manhattanLength(), 1)
        << after.x() << "," << after.y() << " against " << before.x() << "," << before.y();
  }
}
