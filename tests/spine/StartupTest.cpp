// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up: the command line, further copies of the program, the first state.
#include <gtest/gtest.h>

#include <QLabel>

#include "Files.h"
#include "FormHarness.h"
#include "ImageControl.h"
#include "Program.h"
#include "TestFiles.h"

// With no parameters the harness passes only the program name, so everything checked here is the
// state left by construction alone. The window is never shown.
TEST(Startup, NoParametersGiveAnEmptyWindow) {
  FormHarness h;
  EXPECT_EQ(h->windowTitle().toStdString(), "lumesa");
  EXPECT_EQ(h->Internals().Label2->text(), "90");
  EXPECT_EQ(h->Internals().Image1->size(), QSize(0, 0));
  EXPECT_FALSE(h->PreviewExists());
  EXPECT_TRUE(h->Internals().Encoder != nullptr);
  EXPECT_TRUE(h.ui.errors.empty() && h.ui.started.empty());
}

TEST(Startup, FirstParameterLoadsAndEachFurtherOneStartsACopy) {
  ScratchDir dir;
  SaveImage(MakeTestImage(9, 7), dir.File("a.bmp"), "BMP");
  SaveImage(MakeTestImage(9, 7), dir.File("b.jpg"), "JPEG");
  SaveImage(MakeTestImage(9, 7), dir.File("c d.png"), "PNG");
  // The form reads the parameters while it is being made, so the load of a.bmp and both program
  // starts are already recorded when this line ends.
  FormHarness h({dir.File("a.bmp"), dir.File("b.jpg"), dir.File("c d.png")});
  EXPECT_EQ(h->Internals().CurrentFile, dir.File("a.bmp"));
  EXPECT_TRUE(h->PreviewExists());
  const std::string self = OwnExecutablePath();
  // Each copy gets the program's own path and exactly one file. "c d.png" stays a single element
  // because an argument vector needs no quoting around the blank.
  const std::vector<std::vector<std::string>> expected = {{self, dir.File("b.jpg")}, {self, dir.File("c d.png")}};
  EXPECT_EQ(h.ui.started, expected);
}

// b.jpg and c.png are never written, yet both starts are expected: further parameters are handed
// on without a check that they exist.
TEST(Startup, UnsupportedFirstFileStillLaunchesTheOthers) {
  ScratchDir dir;
  WriteBytes(dir.File("x.xyz"), {1, 2, 3});
  FormHarness h({dir.File("x.xyz"), dir.File("b.jpg"), dir.File("c.png")});
  EXPECT_EQ(h.ui.messages.size(), 1u);
  EXPECT_EQ(h.ui.started.size(), 2u);
}

TEST(Startup, MissingFirstFileShowsTheErrorAndLaunchesNothing) {
  ScratchDir dir;
  FormHarness h({dir.File("gone.png"), dir.File("b.jpg")});
  ASSERT_EQ(h.ui.errors.size(), 1u);
  EXPECT_EQ(h.ui.errors[0], "ﾌｧｲﾙ " + dir.File("gone.png") + " は開けません.");
  // The path is kept as the current file even though the load failed, while the title stays that
  // of an empty window.
  EXPECT_EQ(h->Internals().CurrentFile, dir.File("gone.png"));
  EXPECT_TRUE(h.ui.started.empty());
  EXPECT_EQ(h->windowTitle().toStdString(), "lumesa");
}

TEST(Startup, WholeTailFindsANameTheSystemSplitAtABlank) {
  ScratchDir dir;
  SaveImage(MakeTestImage(9, 7), dir.File("my photo.png"), "PNG");
  FormHarness h({dir.File("my"), "photo.png"});
  EXPECT_EQ(h.ui.errors.size(), 1u);  // "…/my" does not exist
  EXPECT_TRUE(h.ui.started.empty());
  // The command line read here is the one the harness stored while making the window, and the
  // harness clears it on destruction, so h must still be alive.
  LoadWholeTail(*h, ProgramCommandLine());
  EXPECT_EQ(h->Internals().CurrentFile, dir.File("my photo.png"));
  EXPECT_TRUE(h->PreviewExists());
}

TEST(Startup, AFileNamedOnceIsLoadedOnce) {
  ScratchDir dir;
  WriteBytes(dir.File("bad.jpg"), {0xFF, 0xD8, 0x00});
  FormHarness h({dir.File("bad.jpg")});
  // With one parameter the whole tail names the same file that construction already tried, so the
  // error count must stay at one.
  LoadWholeTail(*h, ProgramCommandLine());
  EXPECT_EQ(h.ui.errors.size(), 1u);  // not a second time from the tail
}
