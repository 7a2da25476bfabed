// SPDX-License-Identifier: GPL-3.0-or-later
// lumesa-cli as a user runs it: a process without a display, its output and its exit
// status.
#include <gtest/gtest.h>

#include <QColorSpace>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <cstdio>
#include <memory>
#include <map>
#include <string>
#include <vector>

#include "Arguments.h"
#include "CliRun.h"
#include "ColourSpace.h"
#include "JpegCodec.h"
#include "Scores.h"
#include "TestFiles.h"

namespace {
// Runs lumesa-cli through Cli, inherited from CliRun, and checks the exit status, standard output
// and standard error that come back in an Outcome. Before each test the fixture writes one 40x30
// picture into the test folder twice without loss, as PNG and BMP, and once as a quality-50 JPEG,
// which gives the tests an identical pair and a differing pair. Successful reports are parsed by
// Lines or by Qt's JSON reader, then compared with exact text, fixed reference numbers or scores
// computed inside the test itself.
class CliTest : public ::testing::Test, public CliRun {
 protected:
  // GoogleTest builds a new fixture for each test, so a test may add, cut or remove files without
  // disturbing the next. The base class is constructed first, which is why dir can already be used
  // here.
  CliTest() {
    picture = MakeTestImage(40, 30);
    png = SaveImage(picture, dir.File("a.png"), "PNG");
    bmp = SaveImage(picture, dir.File("a.bmp"), "BMP");
    jpeg = dir.File("b.jpg");
    WriteBytes(jpeg, jpegcodec::Encode(picture, 50));
  }

  QImage picture;
  std::string png, bmp, jpeg;
};

// Splits a text report into names and numbers: "psnr 36.58\n" becomes values["psnr"] = 36.58, and
// "psnr inf\n" gives infinity, which std::stod accepts. Only lines ended by a newline count. A
// line whose second part is no number makes std::stod throw, so call this after the status has
// been checked.
std::map<std::string, double> Lines(const std::string& out) {
  std::map<std::string, double> values;
  size_t start = 0;
  for (size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = out.substr(start, end - start);
    const size_t blank = line.find(' ');
    values[line.substr(0, blank)] = std::stod(line.substr(blank + 1));
  }
  return values;
}
}  // namespace

TEST_F(CliTest, WrongUsageAndUnreadablePicturesFailWithAReason) {
  const std::string missing = dir.File("missing.png"), small = dir.File("small.png"),
                    broken = dir.File("broken.png"), unknown = dir.File("picture.xyz");
  SaveImage(MakeTestImage(30, 40), small, "PNG");
  std::vector<uint8_t> bytes = ReadBytes(png);
  // Sixty bytes keep the PNG signature (8 bytes) and the IHDR chunk (25 bytes), so the file still
  // looks like a PNG but its picture data is cut off.
  bytes.resize(60);
  WriteBytes(broken, bytes);
  WriteText(unknown, "neither a picture nor anything else");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;  // found in standard error
  };
  // Status 2 stands for a command line that cannot be understood, 1 for pictures that cannot be
  // read or compared. The list "psnr," splits into "psnr" and an empty name, and that empty name
  // is what gets refused.
  const Case cases[] = {
      {{}, 2, "lumesa-cli: missing command"},
      {{"frobnicate"}, 2, "unknown command 'frobnicate'"},
      {{"score", png}, 2, "missing DISTORTED"},
      {{"score", png, jpeg, bmp}, 2, "unexpected argument '" + bmp + "'"},
      {{"score", png, jpeg, "--metrics", "ssim"}, 2, "unknown metric 'ssim'"},
      {{"score", png, jpeg, "--metrics=psnr,"}, 2, "unknown metric ''"},
      {{"score", png, jpeg, "--metrics"}, 2, "--metrics needs a list"},
      {{"score", png, jpeg, "--fast"}, 2, "unknown option '--fast'"},
      {{"score", missing, png}, 1, "cannot read " + missing + ": no such file"},
      {{"score", png, dir.Path()}, 1, "cannot read " + dir.Path() + ": it is a folder"},
      {{"score", png, broken}, 1, "cannot read " + broken + ": "},
      {{"score", png, unknown}, 1, "cannot read " + unknown + ": no reader for this format"},
      {{"score", png, small}, 1, "differ in size: " + png + " is 40x30, " + small + " is 30x40"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& arg : c.args) line += arg + " ";
    SCOPED_TRACE(line);
    const Outcome run = Cli(c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // A failed run keeps standard output empty, so a script reading the scores never takes an
    // error text for a result.
    EXPECT_EQ(run.out, "");
  }
}

TEST_F(CliTest, HelpExplainsItself) {
  const Outcome run = Cli({"--help"});
  EXPECT_EQ(run.status, 0);
  // rfind with position 0 can match only at the very start, which makes it a prefix test.
  EXPECT_EQ(run.out.rfind("Usage: lumesa-cli score ORIGINAL DISTORTED [--json] [--metrics LIST]\n", 0), 0u);
  for (const char* word : {"ssimulacra2", "butteraugli_3norm", "psnr", "Exit status"})
    EXPECT_NE(run.out.find(word), std::string::npos) << word;
  // Every spelling the parser takes, each as a word of its own.
  for (const std::string& name : OptionNames()) {
    // Looks at the first place where the name follows a blank, then at the character right after
    // it. For "-q" found at p, that is the one at p + 3. A longer word that merely begins with the
    // name fails, and so does a name that ends the text.
    const size_t at = run.out.find(" " + name);
    EXPECT_TRUE(at != std::string::npos && std::string(",\n |=").find(run.out[at + 1 + name.size()]) != std::string::npos)
        << name;
  }
  EXPECT_EQ(run.err, "");
}

TEST_F(CliTest, VersionIsTheProgramsOwnWhateverElseIsGiven) {
  // --version wins wherever it stands, and what surrounds it is not checked: a.png lacks its
  // partner and "nonsense" is no command, yet the status stays 0.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--version"}, {"score", "--version", "a.png"}, {"--version", "nonsense"}}) {
    const Outcome run = Cli(args);
    EXPECT_EQ(run.status, 0) << args[0];
    EXPECT_EQ(run.out, "lumesa-cli " LUMESA_VERSION "\n");
    EXPECT_EQ(run.err, "");
  }
  // Given both, help takes precedence over the version.
  EXPECT_EQ(Cli({"--version", "--help"}).out.rfind("Usage: lumesa-cli", 0), 0u);
}

TEST_F(CliTest, IdenticalPicturesScorePerfectlyWithAnInfinitePsnr) {
  const Outcome text = Cli({"score", png, bmp});
  EXPECT_EQ(text.status, 0) << text.err;
  // The exact text also fixes the order of the metrics and their decimals: two for ssimulacra2,
  // three for both butteraugli values. With no error between the pictures, PSNR divides by zero
  // and is infinite.
  EXPECT_EQ(text.out, "ssimulacra2 100.00\nbutteraugli 0.000\nbutteraugli_3norm 0.000\npsnr inf\n");

  const Outcome json = Cli({"score", "--json", png, bmp});
  EXPECT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(
      json.out,
      "{\"ssimulacra2\": 100.00, \"butteraugli\": 0.000, \"butteraugli_3norm\": 0.000, \"psnr\": null}\n");
  // JSON has no way to write infinity, hence the null. Parsing the text again shows that it is
  // valid JSON and not just the expected string.
  const QJsonObject object = QJsonDocument::fromJson(QByteArray::fromStdString(json.out)).object();
  EXPECT_EQ(object.size(), 4);
  EXPECT_TRUE(object["psnr"].isNull());
}

TEST_F(CliTest, MetricsNamesTheOnesComputed) {
  const Outcome json = Cli({"score", png, jpeg, "--json", "--metrics", "psnr,ssimulacra2"});
  EXPECT_EQ(json.status, 0) << json.err;
  const QJsonObject object = QJsonDocument::fromJson(QByteArray::fromStdString(json.out)).object();
  // QJsonObject returns its keys sorted, so this proves which metrics were computed but says
  // nothing about the order they were printed in.
  EXPECT_EQ(object.keys().join(",").toStdString(), "psnr,ssimulacra2");
  EXPECT_GT(object["psnr"].toDouble(), 20);
  EXPECT_LT(object["ssimulacra2"].toDouble(), 100);

  const Outcome text = Cli({"score", png, jpeg, "--metrics=butteraugli"});
  EXPECT_EQ(text.status, 0) << text.err;
  const auto values = Lines(text.out);
  // Asking for butteraugli gives two lines, the maximum and the 3-norm. The maximum can't be below
  // the 3-norm, which averages over the same differences.
  ASSERT_EQ(values.size(), 2u) << text.out;
  EXPECT_GE(values.at("butteraugli"), values.at("butteraugli_3norm"));
}

TEST_F(CliTest, AgreesWithTheReferenceTools) {
  const std::string folder = LUMESA_METRICS_DIR;
  const Outcome run = Cli({"score", folder + "/kodim01.png", folder + "/kodim01-jpeg90.png"});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto values = Lines(run.out);
  // reference.tsv, row kodim01-jpeg90
  EXPECT_NEAR(values.at("ssimulacra2"), 84.071, 0.5);
  // These tolerances are much tighter than the 0.5 allowed for ssimulacra2, whose scale reaches
  // 100.
  EXPECT_NEAR(values.at("butteraugli"), 1.6874, 0.01);
  EXPECT_NEAR(values.at("butteraugli_3norm"), 0.7140, 0.01);
  EXPECT_NEAR(values.at("psnr"), 36.5807, 0.01);
}

// Each picture is scored in its own colour space, untagged ones in sRGB: the same
// colours in two spaces score as one picture either way round, and an untagged JPEG
// made from a tagged picture scores as a screen shows it, in sRGB.
TEST_F(CliTest, ScoresEachPictureInItsOwnColourSpace) {
  const std::string srgb = SaveImage(picture, dir.File("srgb.png"), "PNG");
  QImage tagged = picture.convertToFormat(QImage::Format_RGB32);
  // setColorSpace only labels the pixels, while convertedToColorSpace recomputes them. The two
  // files therefore hold different numbers for the same colours, and a comparison that ignored the
  // tags would score them as different.
  tagged.setColorSpace(QColorSpace(QColorSpace::SRgb));
  const std::string adobe =
      SaveImage(tagged.convertedToColorSpace(QColorSpace(QColorSpace::AdobeRgb)), dir.File("adobe.png"), "PNG");
  for (const auto& [a, b] : {std::make_pair(srgb, adobe), std::make_pair(adobe, srgb)}) {
    const Outcome run = Cli({"score", a, b});
    ASSERT_EQ(run.status, 0) << run.err;
    // Not a perfect 100, because converting to Adobe RGB rounds to 8 bits again.
    EXPECT_GT(Lines(run.out).at("ssimulacra2"), 90) << run.out;
    EXPECT_LT(Lines(run.out).at("butteraugli"), 1) << run.out;
  }

  // Now the label changes and the numbers stay, so the picture shows other colours than the
  // untagged JPEG made from those same numbers. The expected scores come from converting it to
  // sRGB first, as done for shown below.
  tagged.setColorSpace(QColorSpace(QColorSpace::ProPhotoRgb));
  const std::string prophoto = SaveImage(tagged, dir.File("prophoto.png"), "PNG");
  const Outcome run = Cli({"score", prophoto, jpeg});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto values = Lines(run.out);
  const QImage shown = tagged.convertedToColorSpace(QColorSpace(QColorSpace::SRgb)).convertToFormat(QImage::Format_BGR888);
  const std::vector<uint8_t> bytes = ReadBytes(jpeg);
  const QImage decoded = jpegcodec::Decode(bytes.data(), bytes.size());
  // Qt's conversion and lcms2's may differ by a level here and there.
  EXPECT_NEAR(values.at("ssimulacra2"), judge::Ssimulacra2(shown, decoded), 0.5);
  EXPECT_NEAR(values.at("psnr"), judge::Psnr(shown, decoded), 0.1);
}

#ifdef LUMESA_SPI_DIR
// Other formats come through the plug-ins that the window's settings file names.
TEST_F(CliTest, ReadsThroughThePluginsOfTheWindowsSettings) {
  const std::string ppm = SaveImage(picture, dir.File("a.ppm"), "PPM");
  const Outcome without = Cli({"score", ppm, png, "--metrics", "psnr"});
  EXPECT_EQ(without.status, 1);
  EXPECT_NE(without.err.find("no reader for this format"), std::string::npos) << without.err;

  // Only this file changes between the two runs, so the settings alone make the PPM readable.
  WriteText(dir.File("lumesa.ini"), std::string("[config]\nsusie=") + LUMESA_SPI_DIR + "\n");
  const Outcome with = Cli({"score", ppm, png, "--metrics", "psnr"});
  EXPECT_EQ(with.status, 0) << with.err;
  EXPECT_EQ(with.out, "psnr inf\n");

  // The plug-ins run in the helper beside the program, never in the program itself;
  // its failure is told in English.
  std::remove(dir.File("lumesa-spi-helper").c_str());
  const Outcome helperless = Cli({"score", ppm, png, "--metrics", "psnr"});
  EXPECT_EQ(helperless.status, 1);
  EXPECT_NE(helperless.err.find("cannot read " + ppm + ": Cannot start the plug-in helper"),
            std::string::npos)
      << helperless.err;
}
#endif
