// SPDX-License-Identifier: GPL-3.0-or-later
// The encoder's choices in the window: the dialog re-encodes the preview, the save and
// the caption follow; metadata, the mended orientation and profile, the background of
// transparent sources, and the [jpeg] settings section.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <QAction>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>

#include <exiv2/exiv2.hpp>

#include "EncoderDialog.h"
#include "EncoderChoices.h"
#include "FormHarness.h"
#include "ImageControl.h"
#include "MetadataFixtures.h"
#include "SourceMetadata.h"

namespace {
using jpegcodec::Subsampling;

// Runs a real window on the files and scripted answers of the inherited workspace. A test loads a
// source, moves the dialog's controls, and compares the right pane, the saved file and the caption
// with a direct call of the encoder on the left pane's picture. The workspace outlives each
// window, so settings written by one window can be read by the next. Scripted answers have to be
// queued before the action that opens a dialog.
class EncoderWindow : public ::testing::Test, public FormWorkspace {
 protected:
  EncoderWindow() : window_(std::make_unique<FormWindow>(*this)) {}

  // The first star yields the FormWindow, the second its form. The reference dies with the window,
  // so fetch it again after Restart.
  TForm1& Form() { return **window_; }
  // The menu item is triggered before the dialog is fetched, as a user would open it, and again on
  // each call. References to the dialog or its controls do not outlive the window.
  TEncoderDialog& Dialog() {
    Form().Internals().EncoderChoices->MenuItem->trigger();
    return *Form().Internals().EncoderChoices->Dialog();
  }
  // Closes the window (writing the settings) and opens another on the same file.
  void Restart() {
    // The close has to come first: the assignment below builds the new window, which reads the
    // settings, before it destroys the old one. An ASSERT here leaves only this helper, not the
    // calling test.
    ASSERT_TRUE(Form().close());
    window_ = std::make_unique<FormWindow>(*this);
  }

  // Must return void, since ASSERT returns from the function it stands in. It also demands that no
  // error was recorded earlier in the test, not just during this load.
  void Load(const std::string& path) {
    HandleEvent([&] { Form().LoadImageFile(path); });
    ASSERT_TRUE(ui.errors.empty()) << ui.errors[0];
  }
  // Refers to the bytes the picture holds instead of copying them, so a test that needs them after
  // a further change has to take a copy.
  const std::vector<uint8_t>& Preview() { return Form().Internals().Image2->Picture().Jpeg()->HeldData(); }
  QImage Left() { return Form().Internals().Image1->Picture().Bitmap().Image(); }
  // What a save writes, through the menu.
  std::vector<uint8_t> Saved() {
    // The answer is queued first because the save asks for its file name while the menu item is
    // being triggered.
    ui.saveAnswers.push_back(dir.File("saved.jpg"));
    Form().Internals().Save1->trigger();
    return ReadBytes(dir.File("saved.jpg"));
  }
  // The preview, the save and the caption agree, and are the encoder's bytes for the
  // left pane's picture with these options.
  void ExpectPreview(const jpegcodec::Options& options) {
    // Encoding what the left pane shows now, and not the source file, lets the same check serve
    // when a background has changed the picture.
    const std::vector<uint8_t> expected = jpegcodec::Encode(Left(), options);
    EXPECT_EQ(Preview(), expected);
    EXPECT_EQ(Saved(), expected);
    // The arrow and the bracket enclose the number, so a size of 1234 cannot match inside 51234.
    EXPECT_TRUE(Form().windowTitle().contains(QString::fromUtf8("→%1 (").arg(expected.size())))
        << Form().windowTitle().toStdString();
  }
  // The numbers come in file order and include JFIF's APP0, so a file without further markers
  // gives {0}.
  static std::vector<int> Apps(const std::vector<uint8_t>& jpeg) {
    std::vector<int> apps;
    for (const Segment& s : AppSegments(jpeg)) apps.push_back(s.app);
    return apps;
  }

  // As a member of the derived class it is built after the workspace it is given and destroyed
  // before it.
  std::unique_ptr<FormWindow> window_;
};

// A picture whose left column is transparent (colour 10, 200, 30 under it) and whose
// second column is half so (colour 200, 100, 0).
QImage Transparent() {
  // Unpremultiplied ARGB keeps the colour of a pixel whose alpha is 0; a premultiplied format
  // would lose the 10, 200, 30 that the tests look for.
  QImage picture = MakeTestImage(24, 16).convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < picture.height(); ++y) {
    picture.setPixel(0, y, qRgba(10, 200, 30, 0));
    picture.setPixel(1, y, qRgba(200, 100, 0, 128));
  }
  return picture;
}
}  // namespace

TEST_F(EncoderWindow, DefaultsGiveTodaysBytesAndWriteNoSection) {
  const QImage picture = MakeTestImage(40, 30);
  // Metadata that needs no mending: an sRGB profile, orientation 1, and XMP.
  const SourceBlocks plain = {MakeExif(1), MakeIcc(), MakeXmp()};
  // The transparent PNG has to stay last, since the pixel check after the loop reads the left pane
  // it leaves behind.
  for (const std::string& path :
       {SaveImage(picture, dir.File("a.png"), "PNG"), WriteJpegSource(dir.File("b.jpg"), picture, plain),
        WritePngSource(dir.File("c.png"), Transparent(), plain)}) {
    SCOPED_TRACE(path);
    Load(path);
    // This overload is given no markers, so equality shows that none of the three blocks put a
    // byte into the preview.
    EXPECT_EQ(Preview(), jpegcodec::Encode(Left(), 90));
    EXPECT_FALSE(Form().Internals().EncoderChoices->Notice->isVisible());
  }
  EXPECT_EQ(Left().pixel(0, 0), qRgb(10, 200, 30));  // the colour under transparency, as today
  // The settings are written on closing, so the file can be searched only after a restart.
  Restart();
  EXPECT_EQ(ReadText(iniPath).find("[jpeg]"), std::string::npos);
}

// Checks that a change of any of these controls encodes the preview anew at once, with no further
// confirmation, and that the choices add up instead of replacing one another.
TEST_F(EncoderWindow, EveryChoiceReencodesThePreviewAsTheSliderDoes) {
  Load(SaveImage(MakeTestImage(37, 29), dir.File("a.png"), "PNG"));
  TEncoderDialog& dialog = Dialog();
  QSignalSpy previews(&Form(), &TForm1::PreviewChanged);
  struct Step {
    std::function<void()> act;
    jpegcodec::Options expected;
  };
  // The steps are cumulative and their order matters. List entry 2 is 4:4:4 and entry 1 is 4:2:2;
  // after the fourth step the options are 4:2:2, progressive and optimised at 90, and the slider
  // then changes the quality alone.
  const Step steps[] = {
      {[&] { dialog.Subsampling->setCurrentIndex(2); }, MakeOptions(90, Subsampling::S444)},
      {[&] { dialog.Optimize->setChecked(true); }, MakeOptions(90, Subsampling::S444, false, true)},
      {[&] { dialog.Subsampling->setCurrentIndex(1); }, MakeOptions(90, Subsampling::S422, false, true)},
      {[&] { dialog.Progressive->setChecked(true); }, MakeOptions(90, Subsampling::S422, true, true)},
      {[&] { Form().Internals().TrackBar1->setValue(40); }, MakeOptions(40, Subsampling::S422, true, true)},
      {[&] { dialog.Optimize->setChecked(false), dialog.Progressive->setChecked(false); },
       MakeOptions(40, Subsampling::S422)},
  };
  int expectedPreviews = 0;
  for (const Step& step : steps) {
    step.act();
    ExpectPreview(step.expected);
    // Asks for more signals, not for exactly one, because a step may change two controls, as the
    // last one does.
    EXPECT_GT(previews.count(), expectedPreviews);
    expectedPreviews = static_cast<int>(previews.count());
  }
  EXPECT_FALSE(dialog.Optimize->isChecked());
  EXPECT_TRUE(ui.errors.empty());
}

// Carries one run of choices through both encoders, to show that the chroma offset survives a
// change of encoder, quality and subsampling, and that the compact encoder does not overwrite the
// user's choice of tables.
TEST_F(EncoderWindow, TheEncoderAndChromaOffsetReachPreviewSaveCaptionAndStatusLine) {
  Load(SaveImage(MakeTestImage(45, 31), dir.File("a.png"), "PNG"));
  TEncoderDialog& dialog = Dialog();
  QLabel* name = Form().Internals().EncoderChoices->EncoderName;
  // Takes the options by value, so each row of the table gets its own changed copy.
  auto with = [](jpegcodec::Options options, jpegcodec::Encoder encoder, int offset) {
    options.encoder = encoder;
    options.chromaOffset = offset;
    return options;
  };
  using jpegcodec::Encoder;
  // The two flags describe how the box for optimised tables looks, not what is stored: with the
  // compact encoder it is ticked but locked. The status is a fragment that the label has to
  // contain, so some rows give only the part that matters to them.
  struct Step {
    const char* what;
    std::function<void()> act;
    jpegcodec::Options expected;
    bool optimizeShown, optimizeEnabled;
    const char* status;
  };
  // Each row builds on the one before. The expected options keep optimize off even where the box
  // is shown ticked, because that tick is only display.
  const Step steps[] = {
      {"compact", [&] { dialog.Encoder->setCurrentIndex(1); }, with(MakeOptions(), Encoder::Compact, 0), true,
       false, "エンコーダー: コンパクト"},
      {"chroma offset", [&] { dialog.ChromaOffset->setValue(-12); },
       with(MakeOptions(), Encoder::Compact, -12), true, false, "エンコーダー: コンパクト（色差 -12）"},
      {"4:4:4 progressive",
       [&] { dialog.Subsampling->setCurrentIndex(2), dialog.Progressive->setChecked(true); },
       with(MakeOptions(90, Subsampling::S444, true), Encoder::Compact, -12), true, false, "コンパクト"},
      {"quality", [&] { Form().Internals().TrackBar1->setValue(55); },
       with(MakeOptions(55, Subsampling::S444, true), Encoder::Compact, -12), true, false, "コンパクト"},
      // Back to standard: the user's own choice of tables (off) shows again.
      {"standard", [&] { dialog.Progressive->setChecked(false), dialog.Encoder->setCurrentIndex(0); },
       with(MakeOptions(55, Subsampling::S444), Encoder::Standard, -12), false, true, "エンコーダー: 標準（色差 -12）"},
      {"offset up", [&] { dialog.ChromaOffset->setValue(30); },
       with(MakeOptions(55, Subsampling::S444), Encoder::Standard, 30), false, true, "（色差 +30）"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    ExpectPreview(step.expected);
    EXPECT_EQ(dialog.Optimize->isChecked(), step.optimizeShown);
    EXPECT_EQ(dialog.Optimize->isEnabled(), step.optimizeEnabled);
    EXPECT_TRUE(name->text().contains(QString::fromUtf8(step.status))) << name->text().toStdString();
  }
  // The tick shown under the compact encoder must not have reached the stored settings.
  EXPECT_FALSE(Form().Internals().EncoderChoices->Settings().optimize);
  EXPECT_TRUE(ui.errors.empty());
}

// Follows one source through both positions of the metadata switch. Its Display P3 profile has to
// travel either way, its EXIF only on request, and its XMP never, as it is larger than a marker
// can hold.
TEST_F(EncoderWindow, MetadataIsCarriedOnRequestAndWhatIsLeftOutIsTold) {
  // XMP beyond a marker: PNG holds it, a JPEG cannot.
  const SourceBlocks blocks = {MakeExif(1, "Maker"), MakeIcc({Primaries::DisplayP3}),
                               MakeXmp(std::string(70000, 'x'))};
  Load(WritePngSource(dir.File("a.png"), MakeTestImage(40, 30), blocks));
  QLabel* notice = Form().Internals().EncoderChoices->Notice;
  // Off: the P3 profile alone, so that other programs show the colours.
  EXPECT_EQ(Apps(Preview()), (std::vector<int>{0, 2}));
  // isHidden reads the label's own state, so the answer does not depend on whether its window is
  // on the screen.
  EXPECT_TRUE(notice->isHidden());

  Dialog().Metadata->setChecked(true);
  const std::vector<uint8_t> saved = Saved();
  EXPECT_EQ(saved, Preview());
  // A single APP1 is expected, the EXIF block; XMP would have been a second one.
  EXPECT_EQ(Apps(saved), (std::vector<int>{0, 1, 2}));
  // Exiv2 reads the bytes in place, so the saved vector has to live as long as the image object.
  // Reading with another library shows that the markers can be parsed, not just that they are
  // present.
  auto image = Exiv2::ImageFactory::open(saved.data(), static_cast<long>(saved.size()));
  image->readMetadata();
  EXPECT_EQ(image->exifData()["Exif.Image.Make"].toString(), "Maker");
  EXPECT_EQ(std::vector<uint8_t>(image->iccProfile()->pData_,
                                 image->iccProfile()->pData_ + image->iccProfile()->size_),
            blocks.icc);
  EXPECT_FALSE(notice->isHidden());
  EXPECT_TRUE(notice->text().contains("XMP")) << notice->text().toStdString();
  // The size in the caption includes the metadata, as it is the size of the file that is saved.
  EXPECT_TRUE(Form().windowTitle().contains(QString::fromUtf8("→%1 (").arg(saved.size())));

  // A source without metadata clears the notice; the setting stays.
  Load(SaveImage(MakeTestImage(8, 8), dir.File("b.png"), "PNG"));
  EXPECT_TRUE(notice->isHidden());
  // The switch is still on here, yet a source with no blocks gives the same bytes as an encoding
  // without markers.
  EXPECT_EQ(Preview(), jpegcodec::Encode(Left(), 90));
  EXPECT_TRUE(Form().Internals().EncoderChoices->Settings().metadata);
}

// With the switch off, two things are still needed to show the picture rightly: an orientation
// other than 1 and a profile other than sRGB. Each is tested alone, then both together.
TEST_F(EncoderWindow, OrientationAndForeignProfilesAreKeptWithMetadataOff) {
  const QImage picture = MakeTestImage(30, 20);
  const std::vector<uint8_t> p3 = MakeIcc({Primaries::DisplayP3});
  struct Case {
    std::string path;
    std::vector<uint8_t> exif, icc;  // the markers expected
  };
  // The turned source also has a maker's name and XMP, but the expected block is the one
  // OrientationExif builds, so everything except the orientation has to be gone.
  const Case cases[] = {
      {WriteJpegSource(dir.File("plain.jpg"), picture, {}), {}, {}},
      {WriteJpegSource(dir.File("srgb.jpg"), picture, {MakeExif(1), MakeIcc(), {}}), {}, {}},
      {WriteJpegSource(dir.File("turned.jpg"), picture, {MakeExif(8, "Maker"), {}, MakeXmp()}),
       metadata::OrientationExif(8),
       {}},
      {WriteJpegSource(dir.File("p3.jpg"), picture, {{}, p3, {}}), {}, p3},
      {WritePngSource(dir.File("both.png"), picture, {MakeExif(6), p3, {}}), metadata::OrientationExif(6),
       p3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Load(c.path);
    // Stays null when no marker is expected, and then the file must equal one encoded without any.
    std::shared_ptr<jpegcodec::Markers> markers;
    if (!c.exif.empty() || !c.icc.empty())
      markers = std::make_shared<jpegcodec::Markers>(jpegcodec::Markers{c.exif, c.icc, {}});
    ExpectPreview(MakeOptions(90, Subsampling::S420, false, false, markers));
  }
}

// Switches one loaded picture through every background, ending with the stored colours. That
// return works only if the source's alpha is kept and each background is laid on the source, not
// on the previous result.
TEST_F(EncoderWindow, TransparentSourcesAreLaidOnTheChosenBackground) {
  Load(SaveImage(Transparent(), dir.File("t.png"), "PNG"));
  TEncoderDialog& dialog = Dialog();
  // Runs for each modal dialog that opens; the cast holds because the colour dialog is the only
  // one opened in this test.
  ui.onModal = [](QDialog& d) { static_cast<QColorDialog&>(d).setCurrentColor(QColor(0x33, 0x66, 0xcc)); };
  struct Case {
    const char* what;
    std::function<void()> choose;
    // The half pixel has alpha 128, so a channel is (colour * 128 + background * 127) / 255,
    // rounded. On white, red gives (25600 + 32385) / 255 = 227; on the chosen colour, red gives
    // (25600 + 51 * 127) / 255 = 126.
    QRgb clear, half;  // the left pane's first two pixels of a row
  };
  const Case cases[] = {
      {"white", [&] { dialog.Background->setCurrentIndex(1); }, qRgb(255, 255, 255), qRgb(227, 177, 127)},
      {"black", [&] { dialog.Background->setCurrentIndex(2); }, qRgb(0, 0, 0), qRgb(100, 50, 0)},
      {"chosen",
       [&] {
         // The acceptance must be queued before the click, because the dialog runs inside it.
         ui.modalResults.push_back(QDialog::Accepted);
         dialog.ChooseColour->click();
       },
       qRgb(0x33, 0x66, 0xcc), qRgb(126, 101, 102)},
      {"as stored", [&] { dialog.Background->setCurrentIndex(0); }, qRgb(10, 200, 30), qRgb(200, 100, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.choose();
    EXPECT_EQ(Left().pixel(0, 5), c.clear);
    EXPECT_EQ(Left().pixel(1, 5), c.half);
    EXPECT_EQ(Left().pixel(5, 5), MakeTestImage(24, 16).pixel(5, 5));  // opaque pixels stay
    ExpectPreview(MakeOptions());
  }
  // A cancelled colour choice changes nothing.
  dialog.ChooseColour->click();
  // The hook sets a colour in this dialog too, but no acceptance was queued, so the stored
  // background must stay as it was.
  EXPECT_EQ(Form().Internals().EncoderChoices->Settings().background, EncoderSettings::Background::AsStored);

  // The choice holds for the next load; an opaque picture is not touched by it.
  dialog.Background->setCurrentIndex(2);
  Load(SaveImage(Transparent(), dir.File("u.png"), "PNG"));
  // The black background was chosen while another file was loaded, and this one gets it without a
  // further action.
  EXPECT_EQ(Left().pixel(0, 0), qRgb(0, 0, 0));
  Load(SaveImage(MakeTestImage(24, 16), dir.File("o.png"), "PNG"));
  // Compared with the original picture instead of the left pane, so a change to the opaque pixels
  // would show.
  EXPECT_EQ(Preview(), jpegcodec::Encode(MakeTestImage(24, 16), 90));
#ifdef LUMESA_SPI_DIR
  // Through a plug-in: WebP keeps its alpha for the background.
  ASSERT_TRUE(window_->spiload.LoadPlugins(LUMESA_SPI_DIR));
  // Column 0 is fully clear and turns black; column 1 gives 200 * 128 / 255 = 100 and 100 * 128 /
  // 255 = 50, as with the PNG.
  Load(WriteWebpSource(dir.File("t.webp"), Transparent(), {}));
  EXPECT_EQ(Left().pixel(0, 3), qRgb(0, 0, 0));
  EXPECT_EQ(Left().pixel(1, 3), qRgb(100, 50, 0));
  ExpectPreview(MakeOptions());
#endif
}

TEST_F(EncoderWindow, ChoicesAreKeptAcrossARestart) {
  TEncoderDialog& dialog = Dialog();
  dialog.Subsampling->setCurrentIndex(1);
  dialog.Progressive->setChecked(true);
  dialog.Metadata->setChecked(true);
  dialog.Encoder->setCurrentIndex(1);
  dialog.ChromaOffset->setValue(-7);
  ui.onModal = [](QDialog& d) { static_cast<QColorDialog&>(d).setCurrentColor(QColor(0x12, 0x34, 0x56)); };
  ui.modalResults.push_back(QDialog::Accepted);
  dialog.ChooseColour->click();
  // A copy, because the object that holds the settings goes away with its window in the restart.
  const EncoderSettings chosen = Form().Internals().EncoderChoices->Settings();
  Restart();
  // One search string covers the whole section, so the keys must stand in this order with nothing
  // between them.
  EXPECT_NE(ReadText(iniPath).find("[jpeg]\nsubsampling=4:2:2\nprogressive=1\noptimize=0\nmetadata=1\n"
                                   "background=colour\ncolour=#123456\nencoder=compact\n"
                                   "chroma_quality_offset=-7\n"),
            std::string::npos)
      << ReadText(iniPath);
  EXPECT_TRUE(Form().Internals().EncoderChoices->Settings() == chosen);
  Load(SaveImage(MakeTestImage(20, 20), dir.File("a.png"), "PNG"));
  jpegcodec::Options kept = MakeOptions(90, Subsampling::S422, true);
  kept.encoder = jpegcodec::Encoder::Compact;
  kept.chromaOffset = -7;
  ExpectPreview(kept);
  // The dialog is fetched anew, since the earlier reference belongs to the closed window.
  EXPECT_EQ(Dialog().Encoder->currentIndex(), 1);
  EXPECT_EQ(Dialog().ChromaOffset->value(), -7);

  // Values the program never writes read as the defaults; the section is rewritten.
  window_.reset();  // without a close: the file stays as written below
  WriteText(iniPath, "[JPEG]\nsubsampling=9:9:9\nprogressive=maybe\nbackground=purple\ncolour=#12\n"
                     "encoder=fastest\nchroma_quality_offset=51\n");
  // The window reads the settings as it is built, so the file had to be in place before this line.
  window_ = std::make_unique<FormWindow>(*this);
  EXPECT_TRUE(Form().Internals().EncoderChoices->Settings() == EncoderSettings());
  Restart();
  // Defaults are written out here, whereas a file that never had the section gets none.
  EXPECT_NE(ReadText(iniPath).find("subsampling=4:2:0"), std::string::npos) << ReadText(iniPath);
  EXPECT_NE(ReadText(iniPath).find("encoder=standard\nchroma_quality_offset=0\n"), std::string::npos)
      << ReadText(iniPath);
}
