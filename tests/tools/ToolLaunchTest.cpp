// SPDX-License-Identifier: GPL-3.0-or-later
// F2, F3 and F4: starting the tools on the current file, and every silent refusal.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QTest>
#include <chrono>
#include <climits>
#include <thread>

#include "Files.h"
#include "FormHarness.h"
#include "TestFiles.h"
#include "ToolScripts.h"
#include "Ui.h"

namespace {
struct LaunchTest : ::testing::Test {
  FormHarness w;
  std::string picture = w.dir.File("photo.jpg");
  std::string tools[3] = {w.dir.File("toolA"), w.dir.File("toolB"), w.dir.File("toolC")};

  void SetUp() override {
    WriteText(picture, "not really a picture; the tools only get its name");
    for (const auto& tool : tools) WriteScript(tool, "exit 0\n");
    w->show();  // reads the (absent) settings: slots without programs
    for (int i = 0; i < 3; ++i) w.dialog->ToolExe[i] = tools[i];
    w->Internals().CurrentFile = picture;
  }
};

// Changes the current directory for one scope.
class InDirectory {
 public:
  explicit InDirectory(const std::string& dir) {
    char buffer[PATH_MAX];
    saved_ = ::getcwd(buffer, sizeof buffer) ? buffer : "/";
    EXPECT_EQ(::chdir(dir.c_str()), 0);
  }
  ~InDirectory() { EXPECT_EQ(::chdir(saved_.c_str()), 0); }

 private:
  std::string saved_;
};

bool WaitForFile(const std::string& path) {
  for (int i = 0; i < 200 && !FileExists(path); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return FileExists(path);
}
}  // namespace

TEST_F(LaunchTest, FunctionKeysStartTheirOwnSlotOnTheCurrentFile) {
  // Captions do not decide which slot a key starts.
  w->Internals().ToolA1->setText("C");
  w->Internals().ToolC1->setText("A");
  QApplication::setActiveWindow(w.form.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(w.form.get()));
  for (Qt::Key key : {Qt::Key_F2, Qt::Key_F3, Qt::Key_F4}) QTest::keyClick(w.form.get(), key);
  ASSERT_EQ(w.ui.started.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(w.ui.started[i], (std::vector<std::string>{tools[i], picture})) << i;
  }
  EXPECT_TRUE(w.ui.errors.empty());
  EXPECT_TRUE(w.ui.messages.empty());
}

TEST_F(LaunchTest, RefusalsAreSilent) {
  const std::string folder = w.dir.File("folder");
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  const std::string plainFile = w.dir.File("notes.txt");
  WriteText(plainFile, "#!/bin/sh\nexit 0\n");  // a script without the executable bit
  const std::string gone = w.dir.File("gone.jpg");

  const struct {
    const char* what;
    std::string currentFile;
    std::string program;
    bool otherSender;
  } cases[] = {
      {"sender is not a slot item", picture, tools[0], true},
      {"no picture loaded", "", tools[0], false},
      {"current file deleted", gone, tools[0], false},
      {"current file is a folder", folder, tools[0], false},
      {"program empty", picture, "", false},
      {"program missing", picture, w.dir.File("missing"), false},
      {"program is a folder", picture, folder, false},
      {"program not executable", picture, plainFile, false},
  };
  for (const auto& c : cases) {
    w->Internals().CurrentFile = c.currentFile;
    w.dialog->ToolExe[0] = c.program;
    if (c.otherSender) {
      w->ToolA1Click(w->Internals().Paste1);
      w->ToolA1Click(nullptr);
    } else {
      w->Internals().ToolA1->trigger();
    }
    EXPECT_TRUE(w.ui.started.empty()) << c.what;
  }
  EXPECT_TRUE(w.ui.errors.empty());
  EXPECT_TRUE(w.ui.messages.empty());
  EXPECT_EQ(w->ToolIndexOf(w->Internals().ToolSetting1), -1);
}

TEST_F(LaunchTest, RelativePathsReachTheToolAbsolute) {
  InDirectory here(w.dir.Path());
  WriteText(w.dir.File("-x.jpg"), "");
  w->Internals().CurrentFile = "-x.jpg";  // would read as an option if passed as it stands
  w.dialog->ToolExe[1] = "toolB";  // the file checked here, never one found on PATH
  w->Internals().ToolB1->trigger();
  ASSERT_EQ(w.ui.started.size(), 1u);
  EXPECT_EQ(w.ui.started[0], (std::vector<std::string>{tools[1], w.dir.File("-x.jpg")}));
}

// Starts a real process once: the file name arrives as one argument, and nothing in
// it is run by a shell.
TEST_F(LaunchTest, AFileNameWithShellCharactersArrivesWhole) {
  const std::string toolDir = w.dir.File("tool dir");
  ASSERT_EQ(::mkdir(toolDir.c_str(), 0755), 0);
  const std::string recorder = toolDir + "/record args";
  const std::string output = w.dir.File("args.txt");
  WriteScript(recorder, RecordingScript(output));
  const std::string name = w.dir.File("a b \"q\" 'x' $HOME `id`; touch pwned; echo.jpg");
  WriteText(name, "");

  InDirectory here(w.dir.Path());  // where an injected "touch pwned" would land
  w->Internals().CurrentFile = name;
  w.dialog->ToolExe[0] = recorder;
  Ui* scripted = SetUi(nullptr);  // the real one
  w->Internals().ToolA1->trigger();
  SetUi(scripted);

  ASSERT_TRUE(WaitForFile(output));
  EXPECT_EQ(ReadText(output), "1\n[" + name + "]\n");
  EXPECT_FALSE(FileExists(w.dir.File("pwned")));
}
