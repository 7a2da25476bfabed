// SPDX-License-Identifier: GPL-3.0-or-later
// Every pair of the shared reference table scores as the metrics' reference tools
// score it.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "Scores.h"

namespace {

// Turns each complete row of the table into a test of its own, which loads the two pictures and
// holds their scores against the row's numbers. Table and pictures come from the same folder:
// LUMESA_METRICS if it is set and not empty, else the built-in path. The rows are read while gtest
// registers the tests, so a missing table yields no pairs instead of a failure, and IsThere is
// what reports it.
std::string MetricsDir() {
  const char* env = std::getenv("LUMESA_METRICS");
  return env && *env ? env : LUMESA_METRICS_DIR;
}

struct Pair {
  std::string original, distorted;
  double ssimulacra2, butteraugliMax, butteraugli3, psnr;
};

void PrintTo(const Pair& p, std::ostream* out) { *out << p.original << " against " << p.distorted; }

std::vector<Pair> ReadTable() {
  std::ifstream in(MetricsDir() + "/reference.tsv");
  std::vector<Pair> pairs;
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    Pair p;
    // Fields end at white space, so file names cannot contain any. A row with a missing or
    // non-numeric field is left out without a message.
    if (fields >> p.original >> p.distorted >> p.ssimulacra2 >> p.butteraugliMax >> p.butteraugli3 >> p.psnr)
      pairs.push_back(p);
  }
  return pairs;
}

QImage Load(const std::string& name) {
  QImage image(QString::fromStdString(MetricsDir() + "/" + name));
  // A file that cannot be read gives a null image, which stays null here and stops the test at its
  // isNull checks.
  return image.convertToFormat(QImage::Format_BGR888);
}

TEST(ReferenceTable, IsThere) { EXPECT_FALSE(ReadTable().empty()) << "no table in " << MetricsDir(); }

class ReferencePair : public testing::TestWithParam<Pair> {};

TEST_P(ReferencePair, ScoresAsTheReferenceTools) {
  const Pair& p = GetParam();
  const QImage original = Load(p.original), distorted = Load(p.distorted);
  ASSERT_FALSE(original.isNull());
  ASSERT_FALSE(distorted.isNull());

  // 0.1 rather than 0.5: an exact blur in place of the tool's rounding would pass 0.5
  // here, yet drift by most of a point on large smooth photographs.
  EXPECT_NEAR(judge::Ssimulacra2(original, distorted), p.ssimulacra2, 0.1);
  EXPECT_NEAR(judge::Psnr(original, distorted), p.psnr, 0.01);

  const judge::ButteraugliResult b = judge::Butteraugli(original, distorted);
  EXPECT_NEAR(b.max, p.butteraugliMax, 0.01);
  EXPECT_NEAR(b.norm3, p.butteraugli3, 0.01);
  ASSERT_EQ(b.map.size(), size_t(original.width()) * original.height());
  EXPECT_FLOAT_EQ(*std::max_element(b.map.begin(), b.map.end()), float(b.max));
}

std::string PairName(const testing::TestParamInfo<Pair>& info) {
  // gtest wants unique names of letters, digits and underscores: "a/b-q30.jpg" becomes "a_b_q30".
  // Two distorted files that differ only in their ending would clash.
  std::string name = info.param.distorted.substr(0, info.param.distorted.rfind('.'));
  std::replace_if(
      name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
  return name;
}

INSTANTIATE_TEST_SUITE_P(Table, ReferencePair, testing::ValuesIn(ReadTable()), PairName);
// With an empty table gtest would add a failing test of its own for the suite.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ReferencePair);

}  // namespace
