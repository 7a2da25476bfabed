// SPDX-License-Identifier: GPL-3.0-or-later
// lumesa-cli with the encoder's choices: the compact encoder's bytes, a chroma offset
// as cjpeg's second quality, and --subsampling auto keeping the better JPEG that
// meets its bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "CliRun.h"
#include "JpegCodec.h"
#include "ReferenceTools.h"
#include "TestFiles.h"

namespace {
// A piece of the shared photograph: detail and flat sky, where the subsamplings
// differ as they do in real use; a made picture when the corpora are absent.
QImage Photo() {
  const QImage photo(QString::fromStdString(CorporaDir() + "/photos/kodim01.png"));
  if (photo.isNull()) return MakeTestImage(64, 48);
  return photo.copy(300, 40, 64, 48).convertToFormat(QImage::Format_RGB888);
}

std::vector<std::string> Split(const std::string& text, char by) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t end; (end = text.find(by, start)) != std::string::npos; start = end + 1)
    parts.push_back(text.substr(start, end - start));
  if (start < text.size()) parts.push_back(text.substr(start));
  return parts;
}

class EngineChoiceTest : public ::testing::Test, public CliRun {
 protected:
  EngineChoiceTest() : picture(Photo()) { png = SaveImage(picture, dir.File("p.png"), "PNG"); }

  // The one row of an encode's CSV report by column (the names here need no quoting).
  static std::map<std::string, std::string> Row(const Outcome& run) {
    const std::vector<std::string> lines = Split(run.out, '\n');
    std::map<std::string, std::string> row;
    if (lines.size() != 2) return row;
    const std::vector<std::string> names = Split(lines[0], ','), values = Split(lines[1] + ",", ',');
    for (size_t i = 0; i < names.size() && i < values.size(); ++i) row[names[i]] = values[i];
    return row;
  }

  QImage picture;
  std::string png;
};
}  // namespace

TEST_F(EngineChoiceTest, EncodeAndCurveWriteTheChosenEncodersBytes) {
  jpegcodec::Options compact;
  compact.encoder = jpegcodec::Encoder::Compact;
  compact.quality = 70;
  compact.chromaOffset = -10;
  const Outcome run = Cli({"encode", png, "-o", "c", "-q", "70", "--encoder", "compact", "--chroma-offset", "-10"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<uint8_t> written = ReadBytes(dir.File("c/p.jpg"));
  EXPECT_EQ(written, jpegcodec::Encode(picture, compact));
  EXPECT_TRUE(DjpegAccepts(written));

  // The standard encoder's offset is cjpeg's second quality, clamped to 1..100.
  const std::string ppm = WritePpm(picture, dir.File("p.ppm"));
  for (auto [quality, offset] : {std::pair{80, -25}, {95, 20}}) {
    const std::string q = std::to_string(quality), d = std::to_string(offset);
    const Outcome standard = Cli({"encode", png, "-o", "s", "--overwrite", "-q", q, "--chroma-offset", d});
    ASSERT_EQ(standard.status, 0) << standard.err;
    const std::vector<uint8_t> expected =
        Cjpeg({"-baseline", "-quality", q + "," + std::to_string(std::min(100, quality + offset))}, ppm);
    ASSERT_FALSE(expected.empty()) << "cjpeg is missing";
    EXPECT_EQ(ReadBytes(dir.File("s/p.jpg")), expected) << q << " " << d;
  }

  // The curve's sizes are the compact encoder's at every quality.
  const Outcome curve = Cli({"curve", png, "--encoder", "compact", "--chroma-offset", "-10"});
  ASSERT_EQ(curve.status, 0) << curve.err;
  const std::vector<std::string> lines = Split(curve.out, '\n');
  ASSERT_EQ(lines.size(), 100u);
  for (int quality = 1; quality <= 100; ++quality) {
    compact.quality = quality;
    ASSERT_EQ(lines[quality - 1], std::to_string(quality) + " " + std::to_string(jpegcodec::Encode(picture, compact).size()));
  }
}

TEST_F(EngineChoiceTest, SubsamplingAutoKeepsTheBetterJpegWithinTheBound) {
  // At low qualities 4:2:0 tends to win, at high ones 4:4:4: a bound of each kind at
  // both ends.
  auto size = [&](jpegcodec::Subsampling subsampling, int quality) {
    jpegcodec::Options at;
    at.encoder = jpegcodec::Encoder::Compact;
    at.subsampling = subsampling;
    at.quality = quality;
    return std::to_string(jpegcodec::Encode(picture, at).size());
  };
  const std::vector<std::vector<std::string>> bounds = {
      {"--min-score", "20"},
      {"--min-score", "60"},
      {"--max-bytes", size(jpegcodec::Subsampling::S420, 8)},
      {"--max-bytes", size(jpegcodec::Subsampling::S444, 58)}};
  std::set<std::string> kept;
  for (const std::vector<std::string>& bound : bounds) {
    SCOPED_TRACE(bound[0] + " " + bound[1]);
    std::map<std::string, std::map<std::string, std::string>> rows;
    std::map<std::string, std::vector<uint8_t>> files;
    for (const std::string subsampling : {"420", "444", "auto"}) {
      std::vector<std::string> args = {"encode",  png,       "-o",          subsampling,  "--overwrite",
                                       "--encoder", "compact", "--csv", "--score", "--subsampling", subsampling};
      args.insert(args.end(), bound.begin(), bound.end());
      const Outcome run = Cli(args);
      ASSERT_EQ(run.status, 0) << subsampling << ": " << run.err;
      rows[subsampling] = Row(run);
      files[subsampling] = ReadBytes(dir.File(subsampling + "/p.jpg"));
    }
    const auto& a = rows["420"];
    const auto& b = rows["444"];
    const auto& chosen = rows["auto"];
    ASSERT_EQ(chosen.count("subsampling"), 1u) << "auto names what it kept, last";
    const std::string name = chosen.at("subsampling");
    ASSERT_TRUE(name == "420" || name == "444") << name;
    kept.insert(name);
    EXPECT_EQ(files["auto"], files[name]);
    EXPECT_EQ(chosen.at("quality"), rows[name].at("quality"));
    if (bound[0] == "--min-score") {
      // The smaller JPEG that reaches the score; 4:2:0 on a tie.
      const bool smaller444 = std::stoll(b.at("bytes_out")) < std::stoll(a.at("bytes_out"));
      EXPECT_EQ(name, smaller444 ? "444" : "420");
      EXPECT_GE(std::stod(chosen.at("ssimulacra2")), std::stod(bound[1]));
    } else {
      // The higher score within the budget (the report's two decimals may tie).
      const double s420 = std::stod(a.at("ssimulacra2")), s444 = std::stod(b.at("ssimulacra2"));
      if (s420 != s444) {
        EXPECT_EQ(name, s444 > s420 ? "444" : "420");
      }
      EXPECT_LE(std::stoll(chosen.at("bytes_out")), std::stoll(bound[1]));
    }
  }
  // The fixture shows both choices, or a rule that always kept one would pass.
  EXPECT_EQ(kept.size(), 2u);
}
