// SPDX-License-Identifier: GPL-3.0-or-later
// lumesa-cli encode writes the bytes the window saves for the same picture and choices.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSlider>
#include <functional>
#include <string>
#include <vector>

#include "CliRun.h"
#include "EncoderChoices.h"
#include "FormHarness.h"
#include "MetadataFixtures.h"

namespace {
class EncodeWindow : public ::testing::Test, public FormWorkspace {
 protected:
  // What the window saves for the file at this quality, after the choices are made
  // in it.
  std::vector<uint8_t> WindowSaves(const std::string& path, int quality,
                                   const std::function<void(TForm1&)>& choose) {
    FormWindow window(*this);
    HandleEvent([&] { window->LoadImageFile(path); });
    choose(*window);
    window->Internals().TrackBar1->setValue(quality);
    const std::string saved = dir.File("saved.jpg");
    ui.saveAnswers.push_back(saved);
    window->Internals().Save1->trigger();
    EXPECT_TRUE(ui.errors.empty());
    return ReadBytes(saved);
  }

  CliRun cli;
};
}  // namespace

TEST_F(EncodeWindow, EachQualityChoiceWritesTheWindowsBytes) {
  // A JPEG turned on its side with a profile and XMP: the window writes the
  // orientation alone, or every block when told to keep them.
  const std::string source =
      WriteJpegSource(cli.dir.File("a.jpg"), MakeTestImage(37, 29), {MakeExif(6), MakeIcc(), MakeXmp()});
  struct Case {
    std::vector<std::string> args;
    int quality;                          // 0: found by a search
    std::function<void(TForm1&)> choose;  // the same choices, in the window
  };
  const auto none = [](TForm1&) {};
  const auto settings = [](auto change) {
    return [change](TForm1& form) {
      EncoderSettings chosen;
      change(chosen);
      form.Internals().EncoderChoices->SetSettings(chosen);
    };
  };
  const Case cases[] = {
      {{}, 90, none},
      {{"-q", "37"}, 37, none},
      {{"-q", "60", "--subsampling", "444", "--optimize"}, 60, settings([](EncoderSettings& s) {
         s.subsampling = jpegcodec::Subsampling::S444;
         s.optimize = true;
       })},
      {{"--subsampling", "422", "--progressive"}, 90, settings([](EncoderSettings& s) {
         s.subsampling = jpegcodec::Subsampling::S422;
         s.progressive = true;
       })},
      {{"--keep-metadata"}, 90, settings([](EncoderSettings& s) { s.metadata = true; })},
      {{"--max-bytes", "1Ki", "--optimize"}, 0, settings([](EncoderSettings& s) { s.optimize = true; })},
      {{"--min-score", "55"}, 0, none},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& arg : c.args) line += arg + " ";
    SCOPED_TRACE(line);
    std::vector<std::string> args = {"encode", source, "-o", "out", "--overwrite", "--json", "--score"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome run = cli.Cli(args);
    ASSERT_EQ(run.status, 0) << run.err;
    const QJsonObject report =
        QJsonDocument::fromJson(QByteArray::fromStdString(run.out)).array()[0].toObject();
    if (c.quality) EXPECT_EQ(report["quality"].toInt(), c.quality);
    const int found = report["quality"].toInt();
    const std::string first = c.args.empty() ? "" : c.args[0];
    if (first == "--max-bytes") {
      EXPECT_LE(report["bytes_out"].toDouble(), 1024);
      EXPECT_LT(found, 100);  // the bound is tight enough to be a test
      // The next quality up no longer fits.
      const Outcome next =
          cli.Cli({"encode", source, "-o", "next", "--optimize", "-q", std::to_string(found + 1)});
      EXPECT_GT(ReadBytes(cli.dir.File("next/a.jpg")).size(), 1024u) << next.err;
    }
    if (first == "--min-score") {
      EXPECT_GE(report["ssimulacra2"].toDouble(), 55);
      EXPECT_GT(found, 1);
    }
    const std::vector<uint8_t> written = ReadBytes(cli.dir.File("out/a.jpg"));
    EXPECT_EQ(report["bytes_out"].toDouble(), static_cast<double>(written.size()));
    EXPECT_EQ(written, WindowSaves(source, report["quality"].toInt(), c.choose));
  }
}
