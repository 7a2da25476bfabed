// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QtTest/QTest>
#include <algorithm>

#include "Files.h"
#include "FormHarness.h"
#include "ImageControl.h"
#include "TestFiles.h"

namespace {
// The user comes back to the program from another one.
void ComeBack() { emit qApp->applicationStateChanged(Qt::ApplicationActive); }

// Sorting makes two snapshots comparable with a plain equality check, whatever order the folder
// listing comes in.
std::vector<std::string> SortedTempEntries() {
  std::vector<std::string> names = TempFolderEntries();
  std::sort(names.begin(), names.end());
  return names;
}
}  // namespace

TEST(Paste, ClipboardPictureBecomesTheWorkspacePictureThroughABitmapFile) {
  FormHarness h(FormShow::Exposed);
  QImage picture = MakeTestImage(5, 3).convertToFormat(QImage::Format_ARGB32);
  QGuiApplication::clipboard()->setImage(picture);
  ComeBack();
  ASSERT_TRUE(h.form->Internals().Paste1->isEnabled());
  // Taken once the clipboard is filled and the item enabled, so the comparison at the end covers
  // just what the paste itself creates and removes.
  const auto tempBefore = SortedTempEntries();

  // Shortcuts of a window fire only while it is active, so the test waits for activation before it
  // sends the key.
  h.form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(h.form.get()));
  QTest::keyClick(h.form.get(), Qt::Key_V, Qt::ControlModifier);

  EXPECT_TRUE(h.ui.errors.empty());
  // A 24-bit bitmap file of 5 × 3: 54 header bytes and three rows of 16 bytes.
  EXPECT_EQ(h.form->Internals().SourceSize, 54 + 3 * 16);
  // The caption part after the first " / " and before the arrow is the source size: 54 + 48 = 102.
  EXPECT_EQ(h.form->windowTitle().section(" / ", 1).section(QString::fromUtf8("→"), 0, 0), "102");
  const TPicture& shown = h.form->Internals().Image1->Picture();
  ASSERT_EQ(shown.Width(), 5);
  // The last pixel of the last row shows that row order and padding are right; alpha is forced to
  // 255 because a 24-bit bitmap stores none.
  EXPECT_EQ(shown.Bitmap().Image().pixel(4, 2), picture.pixel(4, 2) | 0xff000000u);
  EXPECT_TRUE(h.form->PreviewExists());
  EXPECT_FALSE(FileExists(h.form->Internals().CurrentFile));
  EXPECT_EQ(SortedTempEntries(), tempBefore);
}

TEST(Paste, OnlyTextOnTheClipboardDisablesPasteAndChangesNothing) {
  FormHarness h(FormShow::Exposed);
  // A picture goes first, so that the item is seen to change from enabled to disabled.
  QGuiApplication::clipboard()->setImage(MakeTestImage(4, 4));
  ComeBack();
  EXPECT_TRUE(h.form->Internals().Paste1->isEnabled());

  QGuiApplication::clipboard()->setText("only words");
  ComeBack();
  EXPECT_FALSE(h.form->Internals().Paste1->isEnabled());
  h.form->Paste1Click();  // a stale enabled item leads to no action
  EXPECT_TRUE(h.form->Internals().CurrentFile.empty());
  EXPECT_FALSE(h.form->PreviewExists());
  EXPECT_TRUE(h.ui.errors.empty());
}

TEST(Paste, FailedLoadLeavesNoTemporaryFile) {
  FormHarness h(FormShow::Exposed);
  const auto tempBefore = SortedTempEntries();
  // Written as a bitmap file, then refused by the reader as wider than any picture.
  QImage tooWide(65536, 1, QImage::Format_RGB32);
  tooWide.fill(Qt::gray);
  QGuiApplication::clipboard()->setImage(tooWide);
  ComeBack();

  h.form->Internals().Paste1->trigger();

  // The failure is told once, and the folder check after it shows that the error path also removes
  // the bitmap.
  EXPECT_EQ(h.ui.errors.size(), 1u);
  EXPECT_EQ(SortedTempEntries(), tempBefore);
  EXPECT_FALSE(h.form->PreviewExists());
}
