// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "Intake.h"
#include "Rbcbutil.h"

// Checks three helpers against tables of plain values. The kinds are 0 for BMP, 1 for JPEG, 2 for
// PNG and 3 for everything else; only the last extension of the last path part counts, so
// "x.jpg.gz" and "dir.png/file" both give 3.
TEST(Intake, ClassifiesByExtensionWithoutRegardToCase) {
  const std::pair<const char*, int> cases[] = {
      {"scan.Bmp", 0},      {"PHOTO.JPG", 1},   {"photo.Jpe", 1}, {"x.JPEG", 1},     {"a/b.png", 2},
      {"noext", 3},         {"pic.tif", 3},     {"icon.ico", 3},  {"dir.png/file", 3}, {"x.jpg.gz", 3},
      {".bmp", 0},          {"a.b/c", 3},
  };
  for (const auto& [name, kind] : cases) EXPECT_EQ(ClassifyExtension(name), kind) << name;
}

// Only "/" separates folders; a backslash stays in the name.
TEST(Intake, BaseNameDropsFolderAndLastExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"/home/u/photo.tar.gz", "photo.tar"}, {"TMP3.$$$", "TMP3"}, {"", ""},
      {"/a.b/noext", "noext"},               {"/a/b/", ""},        {"x\\y.png", "x\\y"},
  };
  for (const auto& [path, base] : cases) EXPECT_EQ(ExtractBaseName(path), base) << path;
}

// 2 of 500 is 0.4 percent and shows as 0, a source size of 0 gives "-" instead of a division, and
// three billion bytes need more than 32 bits.
TEST(Intake, ReportFormats) {
  EXPECT_EQ(MakeReport(900, 45), "900→45 (5%)");
  EXPECT_EQ(MakeReport(120, 150), "120→150 (125%)");
  EXPECT_EQ(MakeReport(500, 2), "500→2 (0%)");
  EXPECT_EQ(MakeReport(0, 45), "0→45 (-%)");
  EXPECT_EQ(MakeReport(3000000000LL, 300000000LL), "3000000000→300000000 (10%)");
}
