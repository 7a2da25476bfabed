// SPDX-License-Identifier: GPL-3.0-or-later
// The preview under the user's hand on the slider: the visible part at once, the
// whole picture later, and the window as a change by the program leaves it once the
// last quality lands; a save or a tool start never sees another quality's bytes.
#include <QAction>
#include <QLabel>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWheelEvent>
#include <functional>

#include "EncoderChoices.h"
#include "Files.h"
#include "Intake.h"
#include "JpegCodec.h"
#include "SourceMetadata.h"
#include "ViewportPreview.h"
#include "WindowFixture.h"
#include "aToolDlg.h"

namespace {
class SliderTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    SetClientSize(619, 321);
    // Larger than the pane, so that only a part of it is visible.
    picture = LoadPicture(700, 500, "photo.bmp");
    QObject::connect(form.get(), &TForm1::PreviewChanged, [this] { ++previews; });
  }

  struct Whole {
    std::vector<uint8_t> bytes;
    QImage decoded;
    std::string caption;
  };
  // The whole preview at this quality, as the program makes it on the spot.
  Whole At(int quality) const {
    jpegcodec::Options options = form->Internals().Encoder->Options();
    options.quality = quality;
    Whole whole;
    whole.bytes = jpegcodec::Encode(form->Internals().Image1->Picture().Bitmap().Image(), options);
    whole.decoded = jpegcodec::Decode(whole.bytes.data(), whole.bytes.size());
    whole.caption =
        "photo.bmp / " + MakeReport(FileSizeOf(picture), static_cast<int64_t>(whole.bytes.size()));
    return whole;
  }
  std::string Caption() const { return form->windowTitle().toStdString(); }
  // What the right pane shows of its image control.
  QRect Visible() const {
    return QRect(-form->Internals().Image2->pos(), form->Internals().ScrollBox2->viewport()->size()).intersected(form->Internals().Image2->rect());
  }
  // The line that tells a whole preview is pending (the scores have their own).
  QString Status() const {
    const QLabel* pending = form->Internals().StatusBar1->findChild<QLabel*>("PendingLabel");
    return pending && pending->isVisible() ? pending->text() : QString();
  }

  // Nothing pending: the pane, the encoder, the caption and the save hold this quality.
  void ExpectWhole(int quality) {
    SCOPED_TRACE("whole at " + std::to_string(quality));
    const Whole whole = At(quality);
    EXPECT_FALSE(form->Internals().ViewportPreview->Pending());
    EXPECT_EQ(form->Internals().Label2->text(), QString::number(quality));
    ASSERT_TRUE(form->Internals().Image2->Picture().IsJpeg());
    EXPECT_EQ(form->Internals().Image2->Picture().Jpeg()->HeldData(), whole.bytes);
    EXPECT_EQ(form->Internals().Encoder->HeldData(), whole.bytes);
    EXPECT_EQ(form->Internals().Image2->Picture().DisplayImage(), whole.decoded);
    EXPECT_TRUE(form->Internals().Image2->Patch().isNull());
    EXPECT_EQ(Caption(), whole.caption);
    EXPECT_TRUE(Status().isEmpty()) << Status().toStdString();
  }

  // Pending: the visible part shows this quality as its whole preview will, the caption
  // the last whole preview's report.
  void ExpectVisible(int quality, const std::string& caption) {
    SCOPED_TRACE("visible at " + std::to_string(quality));
    EXPECT_TRUE(form->Internals().ViewportPreview->Pending());
    EXPECT_EQ(form->Internals().Label2->text(), QString::number(quality));
    const QRect area = form->Internals().Image2->PatchArea();  // factor 1: control and picture pixels agree
    EXPECT_TRUE(area.contains(Visible()));
    EXPECT_EQ(form->Internals().Image2->Patch(), At(quality).decoded.copy(area));
    EXPECT_EQ(Caption(), caption);
    EXPECT_TRUE(Status().contains(QString::number(quality))) << Status().toStdString();
  }

  QRect SliderPart(QStyle::SubControl part) const {
    QSlider* slider = form->Internals().TrackBar1;
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    option.singleStep = slider->singleStep();
    option.pageStep = slider->pageStep();
    option.tickPosition = slider->tickPosition();
    option.tickInterval = slider->tickInterval();
    return slider->style()->subControlRect(QStyle::CC_Slider, &option, part, slider);
  }

  std::string picture;
  int previews = 0;
};

void Key(QSlider* slider, Qt::Key key) { QTest::keyClick(slider, key); }

void Wheel(QSlider* slider, int delta) {
  const QPointF at = QRectF(slider->rect()).center();
  QWheelEvent wheel(at, slider->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(slider, &wheel);
}
}  // namespace

TEST_F(SliderTest, TheHandSeesTheVisiblePartAtOnceAndTheLastQualityLandsWhole) {
  ExpectWhole(90);
  const std::string caption = Caption();
  QSlider* slider = form->Internals().TrackBar1;
  struct Action {
    const char* name;
    std::function<void()> act;
  };
  const Action actions[] = {
      {"arrow key", [&] { Key(slider, Qt::Key_Left); }},
      {"page key", [&] { Key(slider, Qt::Key_PageDown); }},
      {"wheel", [&] { Wheel(slider, -120); }},
      {"handle drag",
       [&] {
         const QPoint from = SliderPart(QStyle::SC_SliderHandle).center();
         QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, from);
         QTest::mouseMove(slider, from - QPoint(12, 0));
         QTest::mouseMove(slider, from - QPoint(30, 0));
         QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, from - QPoint(30, 0));
       }},
      {"groove click",
       [&] {
         const QRect handle = SliderPart(QStyle::SC_SliderHandle);
         QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier,
                           QPoint(handle.right() + 20, handle.center().y()));
       }},
  };
  int quality = slider->value();
  for (const Action& action : actions) {
    SCOPED_TRACE(action.name);
    action.act();
    ASSERT_NE(slider->value(), quality) << "the action did not move the slider";
    quality = slider->value();
    ExpectVisible(quality, caption);
  }
  EXPECT_EQ(previews, 0);  // no whole preview yet: nothing to score

  ASSERT_TRUE(WaitFor([&] { return !form->Internals().ViewportPreview->Pending(); }));
  ExpectWhole(quality);
  EXPECT_EQ(previews, 1);
  ui.saveAnswers.push_back(dir.File("out.jpg"));
  form->Internals().Save1->trigger();
  EXPECT_EQ(ReadBytes(dir.File("out.jpg")), At(quality).bytes);
}

TEST_F(SliderTest, WithTheCompactEncoderTheVisiblePartIsTheWholeEncodesOwnPixels) {
  // The picture's edges end inside an MCU (700 × 500): the far corner shows them.
  struct Case {
    const char* name;
    jpegcodec::Subsampling subsampling;
    bool progressive;
    int chromaOffset;
    bool farCorner;
  };
  const Case cases[] = {
      {"4:2:0", jpegcodec::Subsampling::S420, false, 0, false},
      {"4:2:0 far corner", jpegcodec::Subsampling::S420, false, 0, true},
      {"4:2:2 progressive, chroma -25", jpegcodec::Subsampling::S422, true, -25, true},
      {"4:4:4, chroma +10", jpegcodec::Subsampling::S444, false, 10, false},
  };
  QSlider* slider = form->Internals().TrackBar1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EncoderSettings settings;
    settings.encoder = jpegcodec::Encoder::Compact;
    settings.subsampling = c.subsampling;
    settings.progressive = c.progressive;
    settings.chromaOffset = c.chromaOffset;
    form->Internals().EncoderChoices->SetSettings(settings);
    ScrollTo(form->Internals().ScrollBox2, c.farCorner ? Maximum(form->Internals().ScrollBox2) : QPoint());
    ExpectWhole(slider->value());
    const std::string caption = Caption();
    Key(slider, Qt::Key_Left);
    ExpectVisible(slider->value(), caption);
    ASSERT_TRUE(WaitFor([&] { return !form->Internals().ViewportPreview->Pending(); }));
    ExpectWhole(slider->value());
    ui.saveAnswers.push_back(dir.File("out.jpg"));
    form->Internals().Save1->trigger();
    EXPECT_EQ(ReadBytes(dir.File("out.jpg")), At(slider->value()).bytes);
  }
}

TEST_F(SliderTest, ASaveOrAToolStartWhilePendingGetsTheShownQuality) {
  std::vector<std::function<void()>> held;  // the background never gets to them
  form->Internals().ViewportPreview->Runner = [&](std::function<void()> task) { held.push_back(std::move(task)); };
  dialog->ToolExe[0] = "/bin/true";  // recorded by the scripted Ui, never run

  QSlider* slider = form->Internals().TrackBar1;
  Key(slider, Qt::Key_Left);
  Key(slider, Qt::Key_Left);
  ASSERT_TRUE(WaitFor([&] { return !held.empty(); }));  // handed to the background, not run
  ExpectVisible(88, At(90).caption);
  ui.saveAnswers.push_back(dir.File("out.jpg"));
  form->Internals().Save1->trigger();
  EXPECT_EQ(ReadBytes(dir.File("out.jpg")), At(88).bytes);
  ExpectWhole(88);

  Key(slider, Qt::Key_Left);  // not yet handed to the background
  form->Internals().ToolA1->trigger();
  ASSERT_EQ(ui.started.size(), 1u);
  ExpectWhole(87);

  // The background gets to the tasks at last: they were done already.
  for (auto& task : held) task();
  QApplication::processEvents();
  EXPECT_EQ(previews, 2);
  ExpectWhole(87);
}

TEST_F(SliderTest, AStaleWholeEncodeIsDropped) {
  struct Case {
    const char* newer;
    std::function<void(SliderTest&)> request;
    int quality;
  };
  const Case cases[] = {
      {"a later step of the hand", [](SliderTest& t) { Key(t.form->Internals().TrackBar1, Qt::Key_Left); }, 88},
      {"a quality from the menu", [](SliderTest& t) { t.form->Internals().Quality[5]->trigger(); }, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.newer);
    form->Internals().TrackBar1->setValue(90);
    previews = 0;
    std::vector<std::function<void()>> held;
    form->Internals().ViewportPreview->Runner = [&](std::function<void()> task) { held.push_back(std::move(task)); };
    Key(form->Internals().TrackBar1, Qt::Key_Left);
    ASSERT_TRUE(WaitFor([&] { return held.size() == 1; }));
    held[0]();  // done at 89, its result on its way to the window
    c.request(*this);
    ASSERT_TRUE(WaitFor([&] { return !form->Internals().ViewportPreview->Pending() || held.size() == 2; }));
    if (held.size() == 2) held[1]();
    ASSERT_TRUE(WaitFor([&] { return !form->Internals().ViewportPreview->Pending(); }));
    QApplication::processEvents();
    ExpectWhole(c.quality);
    EXPECT_EQ(previews, 1);
  }
}

TEST_F(SliderTest, TheVisiblePartFollowsTheViewWhilePending) {
  std::vector<std::function<void()>> held;  // keeps the whole picture pending
  form->Internals().ViewportPreview->Runner = [&](std::function<void()> task) { held.push_back(std::move(task)); };
  Key(form->Internals().TrackBar1, Qt::Key_Left);
  const QImage whole = At(89).decoded;
  auto covered = [&] { return form->Internals().Image2->PatchArea().contains(Visible()); };
  ScrollTo(form->Internals().ScrollBox2, Maximum(form->Internals().ScrollBox2));
  ASSERT_TRUE(WaitFor(covered));
  EXPECT_EQ(form->Internals().Image2->Patch(), whole.copy(form->Internals().Image2->PatchArea()));

  form->ZoomInSpeedButtonClick();  // factor 2: two control pixels a picture pixel
  ASSERT_TRUE(WaitFor(covered));
  const QRect area = form->Internals().Image2->PatchArea();
  EXPECT_EQ(form->Internals().Image2->Patch(), whole.copy(QRect(area.topLeft() / 2, form->Internals().Image2->Patch().size())));
  EXPECT_TRUE(form->Internals().ViewportPreview->Pending());
}

// A picture shown turned a quarter: the part encoded at once is the one on the screen,
// found back in the stored picture.
TEST_F(SliderTest, TheVisiblePartOfATurnedPictureIsTheOneOnScreen) {
  jpegcodec::Options options;
  options.quality = 95;
  auto markers = std::make_shared<jpegcodec::Markers>();
  markers->exif = metadata::OrientationExif(6);  // turned clockwise to be shown
  options.markers = markers;
  const std::string tagged = dir.File("tagged.jpg");
  WriteBytes(tagged, jpegcodec::Encode(MakeTestImage(700, 500), options));
  form->LoadImageFile(tagged);
  QApplication::processEvents();
  TImage* pane = form->Internals().Image2;
  ASSERT_EQ(pane->DrawnSize(), QSize(500, 700));

  std::vector<std::function<void()>> held;  // keeps the whole picture pending
  form->Internals().ViewportPreview->Runner = [&](std::function<void()> task) { held.push_back(std::move(task)); };
  // The top right as shown is the stored picture's top left.
  QScrollArea* view = form->Internals().ScrollBox2;
  ScrollTo(view, {Maximum(view).x(), 0});
  ASSERT_GT(Position(view).x(), 0);
  Key(form->Internals().TrackBar1, Qt::Key_Left);
  ASSERT_TRUE(form->Internals().ViewportPreview->Pending());
  EXPECT_EQ(pane->PatchAt(), QPoint(0, 0));
  EXPECT_TRUE(pane->PatchArea().contains(Visible())) << "the patch leaves part of the view uncovered";
  EXPECT_EQ(pane->Patch(), At(89).decoded.copy(QRect(pane->PatchAt(), pane->Patch().size())));
}

TEST_F(SliderTest, AnActionThatMovesNothingLeavesTheProgramsChangesWhole) {
  form->Internals().TrackBar1->setValue(100);
  Key(form->Internals().TrackBar1, Qt::Key_Right);  // at the end already
  EXPECT_FALSE(form->Internals().ViewportPreview->Pending());
  form->Internals().TrackBar1->setValue(95);
  ExpectWhole(95);
  form->Internals().Quality[0]->trigger();  // 100 again, also from the menu
  ExpectWhole(100);
}
