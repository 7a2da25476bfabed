// SPDX-License-Identifier: GPL-3.0-or-later
// The quality estimate of a JPEG from its quantisation tables.
#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <string>
#include <vector>

#include "JpegCodec.h"
#include "Scores.h"
#include "TestFiles.h"

namespace {

int Estimate(const std::vector<uint8_t>& bytes) {
  return judge::EstimateJpegQuality(bytes.data(), bytes.size());
}

TEST(JpegQuality, FindsTheQualityOurEncoderUsed) {
  const QImage picture = MakeTestImage(40, 24);
  for (int quality : {1, 5, 10, 25, 49, 50, 51, 75, 90, 95, 99, 100}) {
    SCOPED_TRACE(quality);
    EXPECT_EQ(Estimate(jpegcodec::Encode(picture, quality)), quality);
  }
  jpegcodec::Options options;
  options.quality = 83;
  options.subsampling = jpegcodec::Subsampling::S444;
  options.progressive = true;
  EXPECT_EQ(Estimate(jpegcodec::Encode(picture, options)), 83);
}

// Below quality 25 libjpeg's tables exceed 255 unless the encoder limits them for
// baseline; cjpeg does not, and writes 16-bit tables.
TEST(JpegQuality, ReadsSixteenBitTables) {
  const QString cjpeg = QStandardPaths::findExecutable("cjpeg");
  if (cjpeg.isEmpty()) GTEST_SKIP() << "cjpeg is not installed";
  ScratchDir dir;
  const std::string ppm = SaveImage(MakeTestImage(32, 16), dir.File("in.ppm"), "PPM");
  for (int quality : {3, 20}) {
    QProcess process;
    process.start(cjpeg, {"-quality", QString::number(quality), QString::fromStdString(ppm)});
    ASSERT_TRUE(process.waitForFinished(30000));
    const QByteArray out = process.readAllStandardOutput();
    EXPECT_EQ(judge::EstimateJpegQuality(reinterpret_cast<const uint8_t*>(out.data()), out.size()), quality);
  }
}

TEST(JpegQuality, DataWithoutTablesGiveZero) {
  const std::vector<std::vector<uint8_t>> cases = {
      {},
      {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A},
      {0xFF, 0xD8, 0xFF, 0xD9},
      {0xFF, 0xD8, 0xFF, 0xDB, 0x00},                    // length cut off
      {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43, 0x00, 1, 1},  // table cut off
      {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x04, 0x24, 1},     // precision 2, slot 4
  };
  for (const auto& bytes : cases) EXPECT_EQ(Estimate(bytes), 0);
  EXPECT_EQ(judge::EstimateJpegQuality(nullptr, 100), 0);
}

// Every prefix of a real header, each in a buffer of exactly its size (so the
// sanitized pass catches any read beyond it), gives either nothing or the quality.
TEST(JpegQuality, CutsOfAHeaderGiveZeroOrTheQuality) {
  const std::vector<uint8_t> jpeg = jpegcodec::Encode(MakeTestImage(16, 16), 60);
  size_t header = 2;
  while (header + 1 < jpeg.size() && !(jpeg[header] == 0xFF && jpeg[header + 1] == 0xDA)) ++header;
  for (size_t n = 0; n <= header + 2; ++n) {
    const std::vector<uint8_t> cut(jpeg.begin(), jpeg.begin() + n);
    const int quality = Estimate(cut);
    EXPECT_TRUE(quality == 0 || quality == 60) << n << " bytes gave " << quality;
  }
}

}  // namespace
