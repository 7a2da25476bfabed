// SPDX-License-Identifier: GPL-3.0-or-later
// The scores of the preview as the window shows them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QColorSpace>
#include <QElapsedTimer>
#include <QLabel>
#include <QSlider>
#include <QStatusBar>
#include <memory>
#include <thread>
#include <vector>

#include "ColourSpace.h"
#include "FakeMetrics.h"
#include "Form.h"
#include "FormHarness.h"
#include "ImageControl.h"
#include "IniFile.h"
#include "JpegCodec.h"
#include "PreviewScores.h"
#include "TestFiles.h"

namespace {
// Quick metrics whose first PSNR (1.0) waits at the gate (a cooperative wait also
// ends with a cancel); every later one gives 2.0 at once. calls counts the PSNRs begun.
ScoreMetrics FirstPsnrAtGate(const std::shared_ptr<Gate>& gate, const std::shared_ptr<std::atomic<int>>& calls,
                             bool cooperative) {
  ScoreMetrics metrics = QuickMetrics(std::make_shared<ThreadLog>());
  metrics.psnr = [gate, calls, cooperative](const QImage&, const QImage&, const judge::Control& control) {
    // The old value of the counter picks the branch: the first call sees 0 and goes to the gate,
    // later ones see 1 or more and return at once. With a cooperative wait that is cancelled, Pass
    // throws and 1.0 is never returned.
    if ((*calls)++ > 0) return 2.0;
    gate->Pass(control, cooperative);
    return 1.0;
  };
  return metrics;
}

class ScoresWindow : public ::testing::Test, public FormWorkspace {
 protected:
  // Made by each test, after the settings file it needs.
  TForm1& Open(FormShow show = FormShow::Hidden) {
    // The new window is built before the assignment drops an old one, so a test that opens several
    // in turn resets window first.
    window = std::make_unique<FormWindow>(*this, std::vector<std::string>{}, show);
    return *window->form;
  }
  TForm1& Form() { return *window->form; }

  // The label's text, empty while it is hidden.
  std::string Shown(const char* name) {
    const QLabel* label = Form().Internals().StatusBar1->findChild<QLabel*>(name);
    // isHidden asks about the label itself. isVisible would be false for every label while the
    // window is not shown, as in most tests here. A label that isn't found reads as empty too.
    return label && !label->isHidden() ? label->text().toStdString() : std::string();
  }
  QAction* Item(const char* name) { return Form().findChild<QAction*>(name); }

  std::string Load(const QImage& picture, const std::string& name, const char* format = "BMP") {
    const std::string path = SaveImage(picture, dir.File(name), format);
    Form().LoadImageFile(path);
    return path;
  }

  // A member of the derived class is destroyed before the FormWorkspace base, so the window goes
  // before the folder and settings path it was given.
  std::unique_ptr<FormWindow> window;
};

QImage Uniform(int width, int height, QRgb colour) {
  // QImage's comparison takes the format into account, so the comparison with a decoded JPEG
  // converts that one to this format first.
  QImage picture(width, height, QImage::Format_BGR888);
  picture.fill(colour);
  return picture;
}
}  // namespace

TEST_F(ScoresWindow, ScoresAreComputedOffTheWindowThreadAndShownOnTheStatusLine) {
  auto log = std::make_shared<ThreadLog>();
  // The metrics are replaced before a picture is loaded, since loading starts the computations.
  Open().Internals().Scores->UseMetrics(QuickMetrics(log));
  Load(MakeTestImage(64, 48), "photo.bmp");
  // A hidden label reads as empty and passes this wait as well, so the exact texts are still
  // checked below.
  ASSERT_TRUE(WaitFor([&] { return Shown("ButteraugliLabel").find("計算中") == std::string::npos; }));
  ASSERT_TRUE(WaitFor([&] { return Shown("Ssimulacra2Label") == "SSIMULACRA 2: 88.50"; }));
  EXPECT_EQ(Shown("PsnrLabel"), "PSNR: 31.00 dB");
  EXPECT_EQ(Shown("ButteraugliLabel"), "Butteraugli: 1.250（3 ノルム 0.500）");
  // Bits per pixel of the encoded preview: a JPEG of 1152 bytes would give 9216 bits over 3072
  // pixels, shown as 3.00.
  const double bpp = Form().Internals().Encoder->HeldData().size() * 8.0 / (64 * 48);
  EXPECT_EQ(Shown("BppLabel"), QString::number(bpp, 'f', 2).toStdString() + " bpp");
  EXPECT_TRUE(Shown("SourceJpegLabel").empty());

  const auto distances = Form().Internals().Scores->LatestButteraugli();
  ASSERT_NE(distances, nullptr);
  // The map holds one distance per pixel, 3072 here.
  EXPECT_EQ(distances->map.size(), 64u * 48u);

  // One call for each of the three metrics: nothing was computed twice for a single load.
  EXPECT_EQ(log->calls, 3);
  EXPECT_EQ(log->threads.count(std::this_thread::get_id()), 0u)
      << "a score was computed on the window's thread";
}

TEST_F(ScoresWindow, IdenticalPicturesScorePerfectly) {
  // Set before the load, so the first preview is already at quality 100. The metrics are not
  // replaced here: the real ones run.
  Open().Internals().TrackBar1->setValue(100);
  // A uniform grey survives JPEG at quality 100 unchanged.
  Load(Uniform(48, 40, qRgb(128, 128, 128)), "grey.bmp");
  // Checks the premise: if the JPEG did not decode to the very same pixels, perfect scores would
  // be the wrong thing to expect.
  ASSERT_EQ(jpegcodec::Decode(Form().Internals().Encoder->HeldData().data(), Form().Internals().Encoder->HeldData().size())
                .convertToFormat(QImage::Format_BGR888),
            Uniform(48, 40, qRgb(128, 128, 128)));
  // Waits for the end of Running rather than for Done, so a score that fails shows up at once in
  // the texts below instead of after the time limit.
  ASSERT_TRUE(WaitFor([&] {
    const PreviewScoreView& view = Form().Internals().Scores->View();
    return view.ssimulacra2.state != ShownScore::State::Running &&
           view.psnr.state != ShownScore::State::Running &&
           view.butteraugli.state != ShownScore::State::Running;
  }));
  EXPECT_EQ(Shown("Ssimulacra2Label"), "SSIMULACRA 2: 100.00");
  EXPECT_EQ(Shown("ButteraugliLabel"), "Butteraugli: 0.000（3 ノルム 0.000）");
  // Equal pictures have a squared error of zero, for which PSNR has no finite value, so the label
  // shows a sign and not a number of dB.
  EXPECT_EQ(Shown("PsnrLabel"), "PSNR: ∞（同一）");
}

TEST_F(ScoresWindow, AResultForAQualityNoLongerShownIsDropped) {
  // The wait is not cooperative: the first PSNR ignores the cancel and does return its 1.0, so it
  // is the receiving side that has to drop it.
  auto gate = std::make_shared<Gate>();
  auto calls = std::make_shared<std::atomic<int>>(0);
  // The first PSNR (quality 90) is held until the slider has moved on.
  Open().Internals().Scores->UseMetrics(FirstPsnrAtGate(gate, calls, false));
  // Collects the PSNR values as they are shown. Changed may come several times for one value, so a
  // repeat of the last one is left out.
  std::vector<double> shown;
  QObject::connect(Form().Internals().Scores.get(), &TPreviewScores::Changed, [&] {
    const ShownScore& psnr = Form().Internals().Scores->View().psnr;
    if (psnr.state == ShownScore::State::Done && (shown.empty() || shown.back() != psnr.value))
      shown.push_back(psnr.value);
  });
  Load(MakeTestImage(64, 48), "photo.bmp");
  ASSERT_TRUE(WaitFor([&] { return gate->waiting == 1; }));

  // The slider moves while the first PSNR is still held, so its 1.0 comes out only after the
  // picture it belongs to has been given up.
  Form().Internals().TrackBar1->setValue(50);
  gate->Open();
  ASSERT_TRUE(WaitFor([&] { return Shown("PsnrLabel") == "PSNR: 2.00 dB"; }));
  // Leaves time for a late 1.0 to arrive after the 2.0; the list below would then hold more than
  // one value.
  WaitFor([] { return false; }, 100);
  EXPECT_EQ(shown, std::vector<double>{2.0});
}

// A whole preview that starts makes the shown one's scores moot: they stop at once
// rather than share the cores with its encode, and start again if it fails.
TEST_F(ScoresWindow, ANewPreviewStopsTheShownOnesScoresAndAFailedOneRestartsThem) {
  auto gate = std::make_shared<Gate>();
  auto calls = std::make_shared<std::atomic<int>>(0);
  // The first run waits until it is cancelled.
  Open().Internals().Scores->UseMetrics(FirstPsnrAtGate(gate, calls, true));
  Load(MakeTestImage(64, 48), "photo.bmp");
  // The gate is never opened in this test, so the first PSNR can leave it only through a cancel.
  ASSERT_TRUE(WaitFor([&] { return gate->waiting == 1; }));

  // The signal is sent by hand, so no real encode is needed: true stands for a whole preview that
  // starts, false for one that failed.
  emit Form().PreviewReplacing(true);
  ASSERT_TRUE(WaitFor([&] { return gate->left == 1; })) << "the shown preview's scores ran on";
  // Still 1: the scores were stopped and not begun again while the replacement is under way.
  EXPECT_EQ(*calls, 1);

  emit Form().PreviewReplacing(false);
  // 2.00 can come only from a second PSNR call, so the scores really were computed anew.
  ASSERT_TRUE(WaitFor([&] { return Shown("PsnrLabel") == "PSNR: 2.00 dB"; }));
}

TEST_F(ScoresWindow, AJpegSourceIsNamedWithItsEstimatedQuality) {
  Open().Internals().Scores->UseMetrics(QuickMetrics(std::make_shared<ThreadLog>()));
  const std::string jpeg = dir.File("camera.jpg");
  WriteBytes(jpeg, jpegcodec::Encode(MakeTestImage(64, 48), 75));
  Form().LoadImageFile(jpeg);
  // Read straight after the load without waiting: the note about the source does not depend on any
  // score.
  EXPECT_EQ(Shown("SourceJpegLabel"), "元画像は JPEG（推定画質 75）: 圧縮済みの画像との比較です");

  // Loading a picture that is no JPEG has to take the note away again.
  Load(MakeTestImage(64, 48), "photo.png", "PNG");
  EXPECT_TRUE(Shown("SourceJpegLabel").empty());
}

// A damaged JPEG is shown as the library decodes it, and the line says what the
// scores compare against; a sound one after it is named as before.
TEST_F(ScoresWindow, ADamagedJpegSourceIsShownAndNamedDamaged) {
  Open().Internals().Scores->UseMetrics(QuickMetrics(std::make_shared<ThreadLog>()));
  const std::vector<uint8_t> whole = jpegcodec::Encode(MakeTestImage(64, 48), 75);
  const std::string cut = dir.File("cut.jpg");
  // Keeps the first three quarters of the bytes, rounded down: of 1001 bytes, 750 remain.
  WriteBytes(cut, std::vector<uint8_t>(whole.begin(), whole.begin() + whole.size() * 3 / 4));
  Form().LoadImageFile(cut);
  // The full width shows that the cut picture was taken in and not refused.
  EXPECT_EQ(Form().Internals().Image1->Picture().Width(), 64);
  EXPECT_EQ(Shown("SourceJpegLabel"), "元画像は壊れた JPEG（データが途中で終わっています）: 壊れた画像との比較です");

  const std::string sound = dir.File("sound.jpg");
  WriteBytes(sound, whole);
  Form().LoadImageFile(sound);
  EXPECT_EQ(Shown("SourceJpegLabel"), "元画像は JPEG（推定画質 75）: 圧縮済みの画像との比較です");
}

// Butteraugli of a picture above the size set in [judge] waits for the menu, and its
// result comes with its distance map; a size changed in the window is kept.
TEST_F(ScoresWindow, ButteraugliOfALargePictureRunsWhenAsked) {
  // Written before the window is opened, because the limit is expected to be in force from the
  // start.
  WriteText(iniPath, "[judge]\nbutteraugli_auto_megapixels=3\n");
  Open().Internals().Scores->UseMetrics(QuickMetrics(std::make_shared<ThreadLog>()));
  EXPECT_EQ(Form().Internals().Scores->ButteraugliAutoMegapixels(), 3);
  // 2001 x 2000 is 4,002,000 pixels, about 4 megapixels and so above the limit of 3 set above.
  Load(MakeTestImage(2001, 2000), "large.bmp");
  EXPECT_EQ(Shown("ButteraugliLabel"), "Butteraugli: 未計算（判定メニューから計算）");
  ASSERT_TRUE(Item("Butteraugli1")->isEnabled());
  int landed = 0;
  // Connected before the action is triggered, so that the result can't arrive unnoticed.
  QObject::connect(Form().Internals().Scores.get(), &TPreviewScores::ButteraugliChanged, [&] { ++landed; });

  Item("Butteraugli1")->trigger();
  // Disabled as soon as the run starts, so it can't be asked for a second time meanwhile.
  EXPECT_FALSE(Item("Butteraugli1")->isEnabled());
  ASSERT_TRUE(WaitFor([&] { return landed == 1; }));
  EXPECT_EQ(Shown("ButteraugliLabel"), "Butteraugli: 1.250（3 ノルム 0.500）");
  ASSERT_NE(Form().Internals().Scores->LatestButteraugli(), nullptr);
  EXPECT_EQ(Form().Internals().Scores->LatestButteraugli()->map.size(), 2001u * 2000u);

  // Differs from both the 3 in the file and what a missing key would read as, so the check at the
  // end proves that the change was saved.
  Form().Internals().Scores->SetButteraugliAutoMegapixels(5);
  ASSERT_TRUE(Form().close());
  // The window is gone before the file is read, so whatever it saves on the way out is there.
  window.reset();
  EXPECT_EQ(TIniFile(iniPath).ReadString("judge", "butteraugli_auto_megapixels", "?"), "5");
}

// The map fills in tile by tile, and until the whole picture is done the status line
// gives the progress and the maximum so far.
TEST_F(ScoresWindow, ButteraugliShowsItsTilesAsTheyCome) {
  auto gate = std::make_shared<Gate>();
  ScoreMetrics metrics = QuickMetrics(std::make_shared<ThreadLog>());
  metrics.butteraugli = [gate, quick = metrics.butteraugli](const QImage& a, const QImage& b,
                                                            const judge::Control& control,
                                                            const judge::ButteraugliTiling& tiling) {
    // The tile is the left half of the 40 x 24 picture: 480 of 960 pixels, hence the 50%, with 3.5
    // as the maximum so far. It is reported before the gate, which keeps the half-done state on
    // show while the test looks at it.
    tiling.tileDone(QRect(0, 0, 20, 24), std::vector<float>(20 * 24, 3.5f));
    gate->Pass(control, true);
    return quick(a, b, control, tiling);
  };
  Open().Internals().Scores->UseMetrics(metrics);
  Load(MakeTestImage(40, 24), "photo.bmp");
  ASSERT_TRUE(WaitFor([&] { return Form().Internals().Scores->View().butteraugliProgress > 0; }));
  EXPECT_EQ(Shown("ButteraugliLabel"), "Butteraugli: 計算中 50%（ここまでの最大 3.500）");
  const auto partial = Form().Internals().Scores->LatestButteraugli();
  ASSERT_NE(partial, nullptr);
  // The first value lies in the finished tile. The last one, at the bottom right, is in the half
  // still to come and holds zero.
  EXPECT_EQ(partial->map.front(), 3.5f);
  EXPECT_EQ(partial->map.back(), 0.0f);

  gate->Open();
  ASSERT_TRUE(WaitFor([&] { return Form().Internals().Scores->View().butteraugli.state == ShownScore::State::Done; }));
  // The final maximum of 1.250 is lower than the tile's 3.5, so the finished result replaces the
  // partial one and is not merged with it.
  EXPECT_EQ(Shown("ButteraugliLabel"), "Butteraugli: 1.250（3 ノルム 0.500）");
}

TEST_F(ScoresWindow, ClosingWhileScoresRunTakesNoTime) {
  auto gate = std::make_shared<Gate>();
  ScoreMetrics metrics = QuickMetrics(std::make_shared<ThreadLog>());
  // The gate stays shut throughout, so both held metrics can end only by being cancelled. A
  // waiting metric looks for the cancel about every 5 ms.
  metrics.ssimulacra2 = [gate](const QImage&, const QImage&, const judge::Control& control) {
    gate->Pass(control, true);
    return 0.0;
  };
  metrics.butteraugli = [gate, quick = metrics.butteraugli](const QImage& a, const QImage& b,
                                                            const judge::Control& control,
                                                            const judge::ButteraugliTiling& tiling) {
    gate->Pass(control, true);
    return quick(a, b, control, tiling);
  };
  Open(FormShow::Exposed).Internals().Scores->UseMetrics(metrics);
  Load(MakeTestImage(640, 480), "photo.bmp");
  ASSERT_TRUE(WaitFor([&] { return gate->waiting == 2; }));

  // Timed from the close to the end of the destructor, since either may wait for the computations.
  QElapsedTimer timer;
  timer.start();
  ASSERT_TRUE(Form().close());
  window.reset();
  EXPECT_LT(timer.elapsed(), 1500);
  // Read without waiting: both metrics must have left the gate by the time the window is
  // destroyed.
  EXPECT_EQ(gate->left, 2) << "a score was not cancelled, or Butteraugli was not waited for";
}

// Section [judge] appears only once it holds something other than the default.
TEST_F(ScoresWindow, TheSwitchIsKeptInSectionJudge) {
  struct Case {
    const char* before;  // nullptr: no file
    bool startsOn;
    bool toggle;
    const char* after;  // [judge] scores afterwards; nullptr: no such section
  };
  // The first two rows show that the default is not written until it is changed. In the last two
  // the section exists already, so the value is written even though it equals the default, 1.
  const Case cases[] = {
      {nullptr, true, false, nullptr},
      {nullptr, true, true, "0"},
      {"[judge]\nscores=0\n", false, false, "0"},
      {"[judge]\nscores=0\n", false, true, "1"},
      {"[judge]\n", true, false, "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before ? c.before : "no file");
    ::unlink(iniPath.c_str());
    // Each case starts from its own file, or from none, as what the last window saved was deleted
    // above.
    if (c.before) WriteText(iniPath, c.before);
    Open(FormShow::Exposed).Internals().Scores->UseMetrics(QuickMetrics(std::make_shared<ThreadLog>()));
    EXPECT_EQ(Item("Scores1")->isChecked(), c.startsOn);
    if (c.toggle) Item("Scores1")->trigger();
    // Unequal means on: starting off and toggling gives true, starting on and toggling gives
    // false.
    const bool on = c.startsOn != c.toggle;
    EXPECT_EQ(Form().Internals().Scores->Enabled(), on);
    Load(MakeTestImage(32, 24), "photo.bmp");
    // Only whether the label is shown matters here, so the test need not wait for a value.
    EXPECT_EQ(Shown("PsnrLabel").empty(), !on);
    ASSERT_TRUE(Form().close());
    window.reset();
    const TIniFile ini(iniPath);
    // The section's presence is checked apart from its value, so an empty section left behind
    // would be noticed.
    EXPECT_EQ(ini.SectionExists("judge"), c.after != nullptr);
    if (c.after) {
      EXPECT_EQ(ini.ReadString("judge", "scores", "?"), c.after);
    }
  }
}

// A picture in another colour space is scored as a screen shows it, both sides in
// its space; PSNR stays on the stored values.
TEST_F(ScoresWindow, ATaggedPictureIsScoredInItsColourSpace) {
  QImage picture = MakeTestImage(96, 64);
  picture.setColorSpace(QColorSpace(QColorSpace::ProPhotoRgb));
  // The metrics stay the real ones, as the colour space has to reach the actual computation.
  Open();
  Load(picture, "prophoto.png", "PNG");
  ASSERT_TRUE(WaitFor([&] {
    const PreviewScoreView& view = Form().Internals().Scores->View();
    return view.ssimulacra2.state == ShownScore::State::Done && view.butteraugli.state == ShownScore::State::Done &&
           view.psnr.state == ShownScore::State::Done;
  }));
  // Takes the window's own bitmap and JPEG, so the scores worked out below have the same input as
  // the ones shown.
  const QImage original = Form().Internals().Encoder->Bitmap().Image();
  const std::vector<uint8_t>& jpeg = Form().Internals().Encoder->HeldData();
  const QImage decoded = jpegcodec::Decode(jpeg.data(), jpeg.size());
  const QByteArray icc = QColorSpace(QColorSpace::ProPhotoRgb).iccProfile();
  judge::Control tagged;
  tagged.colour = std::make_shared<const colour::ColourSpace>(
      colour::ColourSpace::FromIcc(reinterpret_cast<const uint8_t*>(icc.data()), size_t(icc.size())));
  // Were the profile taken for sRGB, scoring with and without it would agree and the comparisons
  // below would prove nothing.
  ASSERT_FALSE(tagged.colour->IsSrgb());

  const PreviewScoreView& view = Form().Internals().Scores->View();
  // Exact equality of doubles is meant: the same function on the same pixels has to give the same
  // bits. The line after it shows that leaving the colour space out does change the score.
  EXPECT_EQ(view.ssimulacra2.value, judge::Ssimulacra2(original, decoded, tagged));
  EXPECT_NE(view.ssimulacra2.value, judge::Ssimulacra2(original, decoded));
  EXPECT_EQ(view.butteraugli.value, judge::Butteraugli(original, decoded, tagged).max);
  // Called without the tagged control, so this is the PSNR of the pixel values as stored.
  EXPECT_EQ(view.psnr.value, judge::Psnr(original, decoded));
}
