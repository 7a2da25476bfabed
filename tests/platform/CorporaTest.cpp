// SPDX-License-Identifier: GPL-3.0-or-later
// The third-party test suites: good files load, bad ones are refused cleanly.
#include <gtest/gtest.h>

#include <QDir>

#include "Bitmap.h"
#include "CorporaLists.h"
#include "Exceptions.h"
#include "Png.h"
#include "TestFiles.h"

namespace {
// Gives bare file names without their folder, so callers join the path again. Sorting by name
// keeps the order of failures stable between runs. Folders are left out, and a pattern without
// matches gives an empty list.
QStringList Files(const std::string& dir, const QString& pattern) {
  return QDir(QString::fromStdString(dir)).entryList({pattern}, QDir::Files, QDir::Name);
}
}  // namespace

TEST(Corpora, BmpSuite) {
  const std::string root = CorporaDir();
  // The skip returns from the test at once, so no path below is ever built on an empty root.
  if (root.empty()) GTEST_SKIP() << "no corpora folder";
  for (const QString& name : Files(root + "/bmpsuite/g", "*.bmp")) {
    TBitmap bitmap;
    EXPECT_NO_THROW(bitmap.LoadFromFile(root + "/bmpsuite/g/" + name.toStdString())) << name.toStdString();
    EXPECT_GT(bitmap.Width(), 0) << name.toStdString();
  }
  // Readers differ on the questionable ones: either outcome is fine, a crash is not.
  for (const QString& name : Files(root + "/bmpsuite/q", "*.bmp")) {
    TBitmap bitmap;
    // Only Exception and what derives from it is absorbed here; anything else thrown still fails
    // the test.
    try {
      bitmap.LoadFromFile(root + "/bmpsuite/q/" + name.toStdString());
    } catch (const Exception&) {
    }
  }
  for (const QString& name : Files(root + "/bmpsuite/b", "*.bmp")) {
    TBitmap bitmap;
    // A flag instead of EXPECT_THROW, because files listed in kPassableBadBitmaps may either load
    // or throw. For the others a normal return leaves the flag false and fails the check.
    bool refused = false;
    try {
      bitmap.LoadFromFile(root + "/bmpsuite/b/" + name.toStdString());
    } catch (const Exception&) {
      refused = true;
    }
    if (!kPassableBadBitmaps.contains(name)) {
      EXPECT_TRUE(refused) << name.toStdString();
    }
  }
}

TEST(Corpora, PngSuite) {
  const std::string root = CorporaDir();
  if (root.empty()) GTEST_SKIP() << "no corpora folder";
  for (const QString& name : Files(root + "/pngsuite", "*.png")) {
    const std::string path = root + "/pngsuite/" + name.toStdString();
    TGLDPNG png;
    // In this suite a leading x marks the deliberately broken files; the rest must load and also
    // yield a picture.
    if (name.startsWith('x')) {
      EXPECT_THROW(png.LoadFromFile(path), Exception) << name.toStdString();
    } else {
      EXPECT_NO_THROW(png.LoadFromFile(path)) << name.toStdString();
      EXPECT_FALSE(png.Image().isNull()) << name.toStdString();
    }
  }
  TGLDPNG photo;
  // ASSERT ends the test when the load fails, so the size below is only compared for a loaded
  // photo.
  ASSERT_NO_THROW(photo.LoadFromFile(root + "/photos/kodim01.png"));
  EXPECT_EQ(photo.Image().size(), QSize(768, 512));
}
