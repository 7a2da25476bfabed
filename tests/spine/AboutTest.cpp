// SPDX-License-Identifier: GPL-3.0-or-later
// ヘルプ → lumesa について: every library named with a version, and a manual this copy
// of the program can reach.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QRegularExpression>

#include "About.h"

TEST(About, NamesEveryLibraryWithItsVersion) {
  const QString text = AboutText();
  for (const char* library : {"Qt", "libjpeg-turbo", "libpng", "zlib", "Exiv2", "Little CMS", "libjxl", "Highway",
                              "libseccomp", "libwebp", "libtiff", "giflib", "libheif"}) {
    const QRegularExpression named(QRegularExpression::escape(library) + " [0-9]+\\.[0-9]+");
    EXPECT_TRUE(text.contains(named)) << library << " in\n" << text.toStdString();
  }
}

// The test program is not the build's own lumesa: like a copy, it is shown no source
// tree it may not have, but the installed README or where to find the manual.
TEST(About, TheManualLineFitsThisCopy) {
  const QString text = AboutText();
  const QString line = text.mid(text.lastIndexOf('\n') + 1);
  EXPECT_FALSE(line.contains(LUMESA_SOURCE_DIR)) << line.toStdString();
  const QString named = line.mid(line.indexOf(": ") + 2);
  EXPECT_TRUE(QFileInfo::exists(named) || named.contains("man lumesa")) << line.toStdString();
}
