// SPDX-License-Identifier: GPL-3.0-or-later
// The panes show a tagged picture as an sRGB screen should: both the picture and its
// JPEG go through the colour space's one conversion, and the status line names the
// space or says why a profile was ignored. Untagged pictures are drawn as stored. The
// JPEG carries the space as a profile, also where the file named it otherwise.
#include <gtest/gtest.h>

#include <QColorSpace>
#include <QLabel>
#include <QStatusBar>
#include <QTest>
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "ColourFixtures.h"
#include "ColourSpace.h"
#include "CompareView.h"
#include "Form.h"
#include "FormHarness.h"
#include "ImageControl.h"
#include "JpegCodec.h"
#include "Jpeg.h"
#include "PreviewScores.h"
#include "Scores.h"
#include "SourceMetadata.h"
#include "TestFiles.h"

namespace {

using colour::ColourSpace;
using namespace colourtest;

std::shared_ptr<const ColourSpace> QtProPhoto() {
  const QByteArray icc = QColorSpace(QColorSpace::ProPhotoRgb).iccProfile();
  return std::make_shared<const ColourSpace>(
      ColourSpace::FromIcc(reinterpret_cast<const uint8_t*>(icc.data()), size_t(icc.size())));
}

struct PaneCase {
  const char* file;
  std::function<void(const std::string&)> write;
  std::shared_ptr<const ColourSpace> shownFrom;  // null: drawn as stored
  std::string status;                            // the status line's words on the colour space
};

void PrintTo(const PaneCase& c, std::ostream* out) { *out << c.file; }

class Panes : public testing::TestWithParam<PaneCase>, public FormWorkspace {};

// What the pane draws of each pixel of its picture, against the pixel converted by
// the colour space (or as stored).
void ExpectDrawn(TImage& pane, const ColourSpace* space) {
  const QImage stored = pane.Picture().DisplayImage().convertToFormat(QImage::Format_BGR888);
  QImage expected = stored;
  if (space)
    ASSERT_TRUE(space->ToSrgb8(colour::Layout::Bgr8, stored.constBits(), stored.bytesPerLine(), expected.bits(),
                               expected.bytesPerLine(), stored.width(), stored.height()));
  const QImage drawn = pane.grab().toImage().convertToFormat(QImage::Format_BGR888);
  ASSERT_GE(drawn.width(), stored.width());
  for (int y = 0; y < stored.height(); ++y)
    for (int x = 0; x < stored.width(); ++x)
      ASSERT_EQ(drawn.pixel(x, y), expected.pixel(x, y)) << "at " << x << ", " << y;
}

TEST_P(Panes, ShowTheConvertedPixelsAndNameTheSpace) {
  const PaneCase& c = GetParam();
  FormWindow window(*this, {}, FormShow::Exposed);
  TForm1& form = *window.form;
  const std::string path = dir.File(c.file);
  c.write(path);
  form.LoadImageFile(path);
  ASSERT_TRUE(form.PreviewExists());

  const std::vector<uint8_t>& jpeg = form.Internals().Encoder->HeldData();
  EXPECT_EQ(metadata::ReadSourceMetadata(jpeg.data(), jpeg.size()).icc,
            c.shownFrom ? c.shownFrom->ProfileToEmbed() : std::vector<uint8_t>());

  ExpectDrawn(*form.Internals().Image1, c.shownFrom.get());
  ExpectDrawn(*form.Internals().Image2, c.shownFrom.get());
  const QLabel* label = form.Internals().StatusBar1->findChild<QLabel*>("ColourSpaceLabel");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->isHidden() ? std::string() : label->text().toStdString(), c.status);
  // The inspector gives the file's values, and for a converted picture the shown ones
  // beside them.
  const QLabel* inspector = form.Internals().StatusBar1->findChild<QLabel*>("InspectorLabel");
  QTest::mouseMove(form.Internals().Image1, QPoint(3, 3));  // a move, wherever the last test left the mouse
  QTest::mouseMove(form.Internals().Image1, QPoint(1, 1));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !inspector->isHidden(); }));
  const QRgb stored = form.Internals().Image1->Picture().DisplayImage().pixel(1, 1);
  EXPECT_TRUE(inspector->text().contains(QString("元の画像 %1 %2 %3").arg(qRed(stored)).arg(qGreen(stored)).arg(qBlue(stored))))
      << inspector->text().toStdString();
  EXPECT_EQ(inspector->text().contains("表示"), c.shownFrom != nullptr) << inspector->text().toStdString();
}

// A JPEG opened into the right pane is drawn in its own colour space; once the
// encoder's preview returns, the right pane takes the source's again.
class RightPane : public testing::Test, public FormWorkspace {};

TEST_F(RightPane, AFileShowsInItsOwnSpace) {
  FormWindow window(*this, {}, FormShow::Exposed);
  TForm1& form = *window.form;
  const std::string source = dir.File("untagged.png"), file = dir.File("p3.jpg");
  WritePngWithChunks(source, {}, 16, 12);
  form.LoadImageFile(source);
  ASSERT_TRUE(form.PreviewExists());
  auto markers = std::make_shared<jpegcodec::Markers>();
  markers->icc = DisplayP3Profile();
  jpegcodec::Options options;
  options.markers = markers;
  WriteBytes(file, jpegcodec::Encode(form.Internals().Image1->Picture().DisplayImage(), options));

  form.Internals().Compare->ShowRightFile(file);
  const ColourSpace p3 = ColourSpace::FromIcc(markers->icc);
  ExpectDrawn(*form.Internals().Image2, &p3);
  ExpectDrawn(*form.Internals().Image1, nullptr);
  // Scored in its own space as well: as a screen shows it, against the untagged source.
  const PreviewScoreView& view = form.Internals().Scores->View();
  ASSERT_TRUE(QTest::qWaitFor([&] { return view.ssimulacra2.state == ShownScore::State::Done; }, 30000));
  const std::vector<uint8_t> bytes = ReadBytes(file);
  const QImage decoded = jpegcodec::Decode(bytes.data(), bytes.size()).convertToFormat(QImage::Format_BGR888);
  QImage shown(decoded.size(), QImage::Format_BGR888);
  ASSERT_TRUE(p3.ToSrgb8(colour::Layout::Bgr8, decoded.constBits(), decoded.bytesPerLine(), shown.bits(),
                         shown.bytesPerLine(), decoded.width(), decoded.height()));
  const QImage stored = form.Internals().Image1->Picture().DisplayImage().convertToFormat(QImage::Format_BGR888);
  EXPECT_NEAR(view.ssimulacra2.value, judge::Ssimulacra2(stored, shown), 0.01);
  EXPECT_LT(view.ssimulacra2.value, judge::Ssimulacra2(stored, decoded) - 1);
  form.Quality100Click(form.Internals().Quality[1]);
  ExpectDrawn(*form.Internals().Image2, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Files, Panes,
    testing::Values(
        PaneCase{"prophoto.png",
                 [](const std::string& path) {
                   QImage picture = MakeTestImage(16, 12);
                   picture.setColorSpace(QColorSpace(QColorSpace::ProPhotoRgb));
                   SaveImage(picture, path, "PNG");
                 },
                 QtProPhoto(), "色空間: " + QtProPhoto()->Name()},
        PaneCase{"gamma-chrm.png",
                 [](const std::string& path) {
                   WritePngWithChunks(path, {PngChunk("gAMA", Be32s({45455})), AdobeChrmChunk()}, 16, 12);
                 },
                 std::make_shared<const ColourSpace>(ColourSpace::FromPng(AdobeGammaChunks())),
                 "色空間: ガンマ 2.2、独自の原色"},
        PaneCase{"gamma-srgb-chrm.png",
                 [](const std::string& path) {
                   WritePngWithChunks(path,
                                      {PngChunk("gAMA", Be32s({45455})),
                                       PngChunk("cHRM", Be32s({31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000}))},
                                      16, 12);
                 },
                 nullptr, "色空間: sRGB"},
        PaneCase{"untagged.png", [](const std::string& path) { WritePngWithChunks(path, {}, 16, 12); }, nullptr, ""},
        PaneCase{"bad-gamma.png",
                 [](const std::string& path) { WritePngWithChunks(path, {PngChunk("gAMA", Be32s({1000}))}, 16, 12); },
                 nullptr, "PNG の gAMA、cHRM か cICP チャンクが正しくありません: sRGB として表示"},
        PaneCase{"pq.png",
                 [](const std::string& path) { WritePngWithChunks(path, {PngChunk("cICP", {9, 16, 0, 1})}, 16, 12); },
                 nullptr, "HDR（PQ、HLG）には対応していません: sRGB として表示"}),
    [](const testing::TestParamInfo<PaneCase>& info) {
      std::string name = info.param.file;
      for (char& ch : name)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

}  // namespace
