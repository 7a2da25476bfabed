// SPDX-License-Identifier: GPL-3.0-or-later
// Every file of the third-party suites through the window's load, as a user opening it
// would: good pictures show with their preview, bad ones give an error box, other
// files the unsupported-format message, and no load leaves a temporary file.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QImageReader>
#include <QStringList>

#include "CorporaLists.h"
#include "FormHarness.h"
#include "ImageControl.h"
#include "TestFiles.h"
#include "Ui.h"

namespace {

enum class Outcome { Picture, Error, Either, Unsupported };

// What the suites' own naming says of a file (relative path below the corpora).
Outcome Expected(const QString& relative) {
  const QString name = relative.section('/', -1);
  if (relative.startsWith("bmpsuite/g/")) return Outcome::Picture;
  if (relative.startsWith("bmpsuite/q/")) return Outcome::Either;
  if (relative.startsWith("bmpsuite/b/"))
    return kPassableBadBitmaps.contains(name) ? Outcome::Either : Outcome::Error;
  if (name.endsWith(".png", Qt::CaseInsensitive)) return name.startsWith('x') ? Outcome::Error : Outcome::Picture;
  if (name.endsWith(".bmp", Qt::CaseInsensitive)) return Outcome::Picture;
  return Outcome::Unsupported;  // texts and licences: no reader or plug-in takes them
}

}  // namespace

TEST(CorporaLoad, EveryFileShowsAPictureOrSaysWhyNot) {
  const std::string root = CorporaDir();
  if (root.empty()) GTEST_SKIP() << "no corpora folder";
  FormHarness h;
#ifdef LUMESA_SPI_DIR
  ASSERT_TRUE(h.spiload.LoadPlugins(LUMESA_SPI_DIR));
#endif
  QStringList files;
  QDirIterator it(QString::fromStdString(root), QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) files << it.next();
  files.sort();
  ASSERT_FALSE(files.isEmpty());

  int pictures = 0;
  for (const QString& file : files) {
    const QString relative = file.mid(static_cast<int>(root.size()) + 1);
    const Outcome expected = Expected(relative);
    const size_t errorsBefore = h.ui.errors.size(), messagesBefore = h.ui.messages.size();
    HandleEvent([&] { h->LoadImageFile(file.toStdString()); });
    const bool error = h.ui.errors.size() > errorsBefore;
    const bool message = h.ui.messages.size() > messagesBefore;
    const bool shown = !error && !message;
    SCOPED_TRACE(relative.toStdString());

    switch (expected) {
      case Outcome::Picture: EXPECT_TRUE(shown) << (error ? h.ui.errors.back() : "a message"); break;
      case Outcome::Error: EXPECT_TRUE(error && !message); break;
      case Outcome::Unsupported: EXPECT_TRUE(message && !error); break;
      case Outcome::Either: EXPECT_FALSE(message); break;
    }
    if (shown) {
      ++pictures;
      // The picture and its preview are this file's, at its own size.
      const QSize size = QImageReader(file).size();
      EXPECT_TRUE(h->PreviewExists());
      EXPECT_EQ(h->Internals().Image2->size(), h->Internals().Image1->size());
      if (size.isValid()) EXPECT_EQ(h->Internals().Image1->size(), size);
      EXPECT_EQ(h->Internals().CurrentFile, file.toStdString());
    }
    EXPECT_TRUE(TempFolderEntries().empty());
  }
  EXPECT_GT(pictures, 200);
}
