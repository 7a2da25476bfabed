// SPDX-License-Identifier: GPL-3.0-or-later
// lumesa-cli writing WebP, AVIF and JPEG XL: the seam's bytes under the format's
// extension, options refused where they do not apply, and the searches over sizes
// that are not monotonic in quality.
#include <gtest/gtest.h>

#include <QFile>
#include <map>
#include <string>
#include <vector>

#include "CliRun.h"
#include "Format.h"
#include "FormatSearch.h"
#include "TestFiles.h"

using batch::EncodeAt;
using batch::FormatPick;
using batch::HighestWithin;
using batch::SmallestScoring;

namespace {
// Each picture is encoded twice, once by the program from the saved PNG and once in-process by
// Expected, and the tests compare the bytes. That works because PNG is lossless, so both encoders
// start from the same RGB pixels.
class FormatChoiceTest : public ::testing::Test, public CliRun {
 protected:
  FormatChoiceTest() : picture(MakeTestImage(64, 48).convertToFormat(QImage::Format_RGB888)) {
    png = SaveImage(picture, dir.File("p.png"), "PNG");
  }
  // Takes its options by value, and their kind picks the format, so a caller need only set the
  // fields that its command line sets.
  std::vector<uint8_t> Expected(formats::Options options) const {
    return formats::FormatOf(options.kind).Encode(picture, options);
  }
  QImage picture;
  std::string png;
};

// Sizes by quality with the dips the formats show, and what trying every quality
// finds.
struct Table {
  std::map<int, int64_t> dips;  // quality: size, where it is not 10 × quality
  // With the single dip {65, 600}, quality 64 gives 640, 65 gives 600 and 66 gives 660: a larger
  // quality with a smaller file.
  int64_t Size(int q) const {
    const auto found = dips.find(q);
    return found == dips.end() ? 10 * q : found->second;
  }
};
}  // namespace

TEST_F(FormatChoiceTest, EncodeAndCurveWriteTheSeamsBytesUnderTheFormatsExtension) {
  struct Case {
    formats::Kind kind;
    std::vector<std::string> own;
    // Must make the same settings as the words in own, or the two encodes would differ. The
    // lambdas capture nothing, so they convert to a plain function pointer.
    void (*set)(formats::Options&);
  };
  const Case cases[] = {
      {formats::Kind::Webp, {"--webp-method", "2"}, [](formats::Options& o) { o.webpMethod = 2; }},
      {formats::Kind::Avif, {"--avif-speed", "9", "--subsampling", "420"},
       [](formats::Options& o) {
         o.avifSpeed = 9;
         o.avifSubsampling = jpegcodec::Subsampling::S420;
       }},
      {formats::Kind::Jxl, {"--jxl-effort", "3"}, [](formats::Options& o) { o.jxlEffort = 3; }},
  };
  for (const Case& c : cases) {
    const formats::Format& format = formats::FormatOf(c.kind);
    SCOPED_TRACE(format.Name());
    std::vector<std::string> args = {"encode", png, "-o", "out", "-q", "61", "--format", format.Name()};
    args.insert(args.end(), c.own.begin(), c.own.end());
    const Outcome run = Cli(args);
    ASSERT_EQ(run.status, 0) << run.err;
    formats::Options options;
    options.kind = c.kind;
    options.quality = 61;
    c.set(options);
    EXPECT_EQ(ReadBytes(dir.File("out/p") + format.Extension()), Expected(options));
    // The overwrite rule holds for these names too: the file is left, a skip.
    const Outcome again = Cli(args);
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find("exists"), std::string::npos) << again.out;
    EXPECT_EQ(ReadBytes(dir.File("out/p") + format.Extension()), Expected(options));
  }
  const Outcome curve = Cli({"curve", png, "--format", "webp"});
  ASSERT_EQ(curve.status, 0) << curve.err;
  formats::Options webp;
  webp.kind = formats::Kind::Webp;
  for (int quality : {1, 50, 100}) {
    webp.quality = quality;
    // The line break ends the number, so an expected size of 12 is not found in a line that says
    // 123.
    EXPECT_NE(curve.out.find(std::to_string(quality) + " " + std::to_string(Expected(webp).size()) + "\n"),
              std::string::npos)
        << quality;
  }
}

TEST_F(FormatChoiceTest, OptionsOfAnotherFormatAreWrongUsage) {
  const std::vector<std::vector<std::string>> refused = {
      {"--format", "webp", "--progressive"},
      {"--format", "avif", "--encoder", "compact"},
      {"--format", "jxl", "--subsampling", "444"},
      {"--format", "avif", "--subsampling", "auto", "--max-bytes", "2k"},
      {"--webp-method", "3"},
      {"--format", "webp", "--avif-speed", "3"},
      {"--format", "jxl", "--jxl-effort", "10"},
      {"--format", "gif"},
  };
  for (const auto& options : refused) {
    std::vector<std::string> args = {"encode", png, "-o", "out"};
    args.insert(args.end(), options.begin(), options.end());
    const Outcome run = Cli(args);
    EXPECT_EQ(run.status, 2) << options[options.size() - 1];
    // The cases share one folder name and nothing removes it between them, so a folder made by one
    // case would fail the later ones too.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(dir.File("out"))));
  }
}

TEST_F(FormatChoiceTest, APictureTheFormatCannotHoldIsARowWithTheReason) {
  // One pixel wider than WebP's limit of 16383 a side. Only the width matters here, so the pixels
  // are left unset.
  const std::string wide = SaveImage(QImage(16384, 2, QImage::Format_RGB888), dir.File("wide.png"), "PNG");
  const Outcome run = Cli({"encode", wide, "-o", "out", "--format", "webp", "--max-bytes", "10k"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("16383"), std::string::npos) << run.out;
  EXPECT_FALSE(QFile::exists(QString::fromStdString(dir.File("out/wide.webp"))));
}

TEST_F(FormatChoiceTest, BoundedEncodesHoldTheirBound) {
  formats::Options avif;
  avif.kind = formats::Kind::Avif;
  avif.quality = 40;
  // The size of a real encode at quality 40, so at least one quality is known to fit the budget.
  const std::string budget = std::to_string(Expected(avif).size());
  const Outcome run = Cli({"encode", png, "-o", "out", "--format", "avif", "--max-bytes", budget, "--csv"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<uint8_t> written = ReadBytes(dir.File("out/p.avif"));
  EXPECT_LE(written.size(), std::stoul(budget));
  const Outcome scored = Cli({"encode", png, "-o", "s", "--format", "jxl", "--min-score", "70", "--score", "--csv"});
  ASSERT_EQ(scored.status, 0) << scored.err;
  const std::string row = scored.out.substr(scored.out.find('\n') + 1);
  // source,output,bytes_in,bytes_out,ratio,quality,ssimulacra2,...
  size_t at = 0;
  // Each step moves past one comma, so six steps end at the seventh column, the score. stod then
  // stops at the next comma.
  for (int i = 0; i < 6; ++i) at = row.find(',', at) + 1;
  EXPECT_GE(std::stod(row.substr(at)), 70.0) << row;
}

TEST(FormatSearch, FindsWhatTryingEveryQualityFindsAcrossDipsNearTheAnswer) {
  // No dips, one dip, a rise beside a dip, and a lowest quality that is larger than the rest. For
  // budget 620 the second table's answer is 65, at 600 bytes, although 63 and 64 are over the
  // budget.
  const std::vector<Table> tables = {{}, {{{65, 600}}}, {{{64, 700}, {66, 640}}}, {{{1, 5000}}}};
  for (const Table& table : tables) {
    // Only the length of the file counts, so a block of zeros of the table's size stands for it.
    const EncodeAt encode = [&table](int q) { return std::vector<uint8_t>(size_t(table.Size(q))); };
    for (int64_t budget : {5, 10, 620, 655, 1000, 2000}) {
      // Stays 0 when nothing fits, as with budget 5, where the smallest file has 10 bytes; the
      // pick must then report quality 0 as well.
      int best = 0;
      for (int q = 1; q <= 100; ++q)
        if (table.Size(q) <= budget) best = q;
      const FormatPick pick = HighestWithin(encode, budget);
      EXPECT_EQ(pick.quality, best) << budget;
      if (pick.Found()) {
        EXPECT_LE(int64_t(pick.bytes.size()), budget);
      }
    }
  }
  // Scores rise with quality; just above the lowest quality that reaches one, a file
  // may be smaller, and the smallest wins.
  const Table table{{{51, 305}}};
  const EncodeAt encode = [&table](int q) { return std::vector<uint8_t>(size_t(table.Size(q))); };
  // Turns a size back into its quality, since the score function sees only the file. This needs
  // every size to be different: 305 is no multiple of ten, so it meets no other entry.
  std::map<size_t, int> qualityOfSize;
  for (int q = 1; q <= 100; ++q) qualityOfSize[size_t(table.Size(q))] = q;
  const auto score = [&](const std::vector<uint8_t>& file) { return double(qualityOfSize[file.size()]); };
  EXPECT_EQ(SmallestScoring(encode, score, 48).quality, 51);
  EXPECT_EQ(SmallestScoring(encode, score, 30).quality, 30);
  EXPECT_FALSE(SmallestScoring(encode, score, 101).Found());
}
