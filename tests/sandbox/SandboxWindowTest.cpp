// SPDX-License-Identifier: GPL-3.0-or-later
// The window with its plug-ins in the helper: a plug-in that fails is reported by the
// file's name and the window keeps its picture; nothing a hostile plug-in tried came
// to pass; a long decode shows a progress window whose Cancel ends it; the time limit
// comes from the settings file.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <memory>

#include "Files.h"
#include "Form.h"
#include "FormHarness.h"
#include "ImageControl.h"
#include "PluginProgress.h"
#include "SandboxFixtures.h"
#include "SpiFixtures.h"
#include "SpiSandbox.h"
#include "TestFiles.h"
#include "Ui.h"

namespace {

using namespace std::chrono_literals;

// A listening TCP socket on the loopback interface, to see whether anyone called.
class Listener {
 public:
  Listener() : fd_(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) {
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof at;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || listen(fd_, 4) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&at), &length) != 0)
      ADD_FAILURE() << "no listening socket";
    port_ = ntohs(at.sin_port);
  }
  ~Listener() { close(fd_); }
  int Port() const { return port_; }
  bool Called() const {
    const int caller = accept(fd_, nullptr, nullptr);
    if (caller >= 0) close(caller);
    return caller >= 0;
  }

 private:
  int fd_;
  int port_ = 0;
};

class SandboxWindow : public ::testing::Test, public FormWorkspace {
 protected:
  ScratchDir files;
  const std::string mark = files.File("mark"), victim = files.File("victim.txt");
  Listener listener;
  TSpiSandbox sandbox{LUMESA_SPI_HELPER};
  TPluginProgress progress;
  TToolDlg* toolDlg = nullptr;
  std::unique_ptr<TForm1> form;
  const Dib dib = MakeDib(24, 5, 3, true);
  const std::string good = files.File("good.tny");
  QString caption;

  // The window on this settings text, showing a picture read through the helper.
  void Open(const std::string& settings) {
    WriteText(victim, "keep me\n");
    setenv("LUMESA_HOSTILE_MARK", mark.c_str(), 1);
    setenv("LUMESA_HOSTILE_VICTIM", victim.c_str(), 1);
    setenv("LUMESA_HOSTILE_PORT", std::to_string(listener.Port()).c_str(), 1);
    WriteText(iniPath, settings);
    sandbox.SetMemoryLimitMb(64);
    sandbox.SetWaiter(&progress);
    form = std::make_unique<TForm1>(sandbox, toolDlg);
    ASSERT_TRUE(sandbox.LoadPlugins(HOSTILE_SPI_DIR));
    WriteTestPicture(good, dib);
    HandleEvent([&] { form->LoadImageFile(good); });
    ASSERT_TRUE(ui.errors.empty() && ui.messages.empty());
    ASSERT_EQ(Shown(), dib.expected);
    caption = form->windowTitle();
  }

  void TearDown() override {
    form.reset();
    for (const char* name : {"LUMESA_HOSTILE_MARK", "LUMESA_HOSTILE_VICTIM", "LUMESA_HOSTILE_PORT"}) unsetenv(name);
  }

  QImage Shown() const { return form->Internals().Image1->Picture().Bitmap().Image(); }

  std::string Hostile(const std::string& magic) { return HostileFile(files, magic); }
};

}  // namespace

TEST_F(SandboxWindow, AFailingPluginIsNamedAndTheWindowKeepsItsPicture) {
  Open("");
  struct Case {
    const char* magic;
    const char* says;
    int limit;  // seconds; only the endless loop should meet its limit
  };
  const Case cases[] = {
      {"CRSH", " を読むプラグインが異常終了しました", 60},  // writes through a null pointer
      {"ABRT", " を読むプラグインが異常終了しました", 60},
      {"ALOC", " を読むプラグインが異常終了しました", 60},  // allocates until the memory limit
      {"LOOP", " を読むプラグインが 2 秒たっても終わらないため中止しました", 2},
      {"SOCK", " を読むプラグインが禁止された操作 (socket) を試みたため中止しました", 60},
      {"EXEC", " を読むプラグインが禁止された操作を試みたため中止しました", 60},  // exec, then system()
      {"WRIT", " を読むプラグインが禁止された操作 (openat) を試みたため中止しました", 60},  // then rename, unlink
  };
  for (const Case& c : cases) {
    const std::string path = Hostile(c.magic);
    sandbox.SetTimeout(std::chrono::seconds(c.limit));
    ui.errors.clear();
    HandleEvent([&] { form->LoadImageFile(path); });
    EXPECT_EQ(ui.errors, std::vector<std::string>{path + c.says + "."}) << c.magic;
    EXPECT_TRUE(ui.messages.empty()) << c.magic;
    EXPECT_EQ(Shown(), dib.expected) << c.magic;
    EXPECT_EQ(form->windowTitle(), caption) << c.magic;
  }
  EXPECT_FALSE(FileExists(mark));
  EXPECT_EQ(ReadText(victim), "keep me\n");
  EXPECT_FALSE(listener.Called());
  EXPECT_TRUE(TempFolderEntries().empty());

  // The next picture reads as ever.
  const Dib other = MakeDib(24, 3, 2, true);
  WriteTestPicture(good, other);
  ui.errors.clear();
  HandleEvent([&] { form->LoadImageFile(good); });
  EXPECT_TRUE(ui.errors.empty() && ui.messages.empty());
  EXPECT_EQ(Shown(), other.expected);
}

TEST_F(SandboxWindow, ALongDecodeShowsProgressWhoseCancelKeepsThePicture) {
  Open("");
  const std::string endless = Hostile("LOOP");
  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
  ticker.start(20);
  QString label;
  QTimer user;  // finds the progress window and presses its Cancel button
  QObject::connect(&user, &QTimer::timeout, [&] {
    for (QWidget* window : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<QProgressDialog*>(window);
      if (!dialog || !dialog->isVisible() || !label.isEmpty()) continue;
      label = dialog->labelText();
      if (auto* cancel = dialog->findChild<QPushButton*>()) cancel->click();
    }
  });
  user.start(50);

  const auto start = std::chrono::steady_clock::now();
  HandleEvent([&] { form->LoadImageFile(endless); });
  const auto waited = std::chrono::steady_clock::now() - start;
  user.stop();
  ticker.stop();

  EXPECT_TRUE(label.contains(PathToQ(endless))) << label.toStdString();
  EXPECT_GE(waited, progress.ShowAfter);
  EXPECT_LT(waited, 10s);  // well before the 30-second limit
  EXPECT_GT(ticks, 10);    // the window's events went on meanwhile
  EXPECT_TRUE(ui.errors.empty() && ui.messages.empty());
  EXPECT_EQ(Shown(), dib.expected);
  EXPECT_EQ(form->windowTitle(), caption);
  EXPECT_EQ(sandbox.HelperPid(), -1);

  HandleEvent([&] { form->LoadImageFile(good); });
  EXPECT_TRUE(ui.errors.empty() && ui.messages.empty());
  EXPECT_GT(sandbox.HelperPid(), 0);
}

TEST(SandboxSettings, TheTimeLimitIsReadAndWrittenOnlyWhenItMatters) {
  struct Case {
    const char* before;
    int seconds;
    const char* after;  // the section as a close leaves it
  };
  const Case cases[] = {
      {"", 30, ""},
      {"[plugins]\ntimeout=5\n", 5, "[plugins]\ntimeout=5\n"},
      {"[plugins]\n", 30, "[plugins]\ntimeout=30\n"},
      {"[plugins]\ntimeout=0\n", 30, "[plugins]\ntimeout=30\n"},
      {"[plugins]\ntimeout=-4\n", 30, "[plugins]\ntimeout=30\n"},
      {"[plugins]\ntimeout=soon\n", 30, "[plugins]\ntimeout=30\n"},
  };
  for (const Case& c : cases) {
    FormWorkspace workspace;
    WriteText(workspace.iniPath, c.before);
    TSpiSandbox sandbox(LUMESA_SPI_HELPER);
    TToolDlg* toolDlg = nullptr;
    TForm1 form(sandbox, toolDlg);
    EXPECT_EQ(sandbox.GetTimeout(), std::chrono::seconds(c.seconds)) << c.before;
    HandleEvent([&] { form.SaveSettings(); });
    const std::string written = ReadText(workspace.iniPath);
    EXPECT_EQ(written.substr(std::min(written.find("[plugins]"), written.size())), c.after) << c.before;
    EXPECT_EQ(sandbox.HelperPid(), -1);  // no plug-in folder, no helper
  }
}
