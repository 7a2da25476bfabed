// SPDX-License-Identifier: GPL-3.0-or-later
// Section "config" as the main window reads it at creation and writes it at close.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QSlider>
#include <cstdlib>
#include <optional>

#include "DPanel.h"
#include "Form.h"
#include "FormHarness.h"
#include "IniFile.h"
#include "SettingsFile.h"
#include "TestFiles.h"
#include "Ui.h"

namespace {
// Each test writes text to the workspace's settings file, builds a window on it with Window(), and
// checks either the widgets at creation or the bytes left after close(). The file is the only link
// between two windows, so a second window shows what the first one stored. Error boxes land in
// ui.errors, which the tests read to tell a quiet fallback from a reported failure. The last test
// builds no window: it checks which path the settings file gets, under environment variables held
// by ScopedEnv.
class SettingsWindow : public ::testing::Test, public FormWorkspace {
 protected:
  // The window as the program entry builds it, on this test's settings file.
  FormWindow Window() { return FormWindow(*this, {}, FormShow::Exposed); }

  // Another name for the workspace's iniPath, not a copy; the base class is constructed first, so
  // the reference is bound to a live string.
  const std::string& path = iniPath;
};
}  // namespace

TEST_F(SettingsWindow, ReadsSectionConfigAtCreation) {
  struct Case {
    const char* text;  // nullptr: no file
    int slider;
    bool saveConfig;
    bool toolbarTop;
  };
  // Numbers are clamped to 1..100 (0 gives 1, 250 gives 100), and text that is no number leaves
  // the default, 90 for quality and false for save. 0x32 is read as hexadecimal, 50. Any non-zero
  // save counts as true, 2 and -1 alike. Section and key names match in any case, and blanks,
  // quotes and CRLF ends are stripped.
  const Case cases[] = {
      {nullptr, 90, false, false},
      {"[config]\nquality=0\n", 1, false, false},
      {"[config]\nquality=250\n", 100, false, false},
      {"[config]\nquality=high\n", 90, false, false},
      {"[config]\nquality=0x32\nsave=yes\n", 50, false, false},
      {"[Config]\nQuality = \"40\"\nsave=2\ntoolbar=1\n", 40, true, true},
      {"[CONFIG]\r\nsave=-1\r\ntoolbar=0\r\nsusie=/no/such/folder\r\n", 90, true, false},
      {"[other]\nquality=10\nsave=1\n", 90, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "no file");
    ::unlink(path.c_str());
    // The file of the previous case is already gone, so a null text really tests a start without
    // one.
    if (c.text) WriteText(path, c.text);
    FormWindow w = Window();
    EXPECT_EQ(w.form->Internals().TrackBar1->value(), c.slider);
    EXPECT_EQ(w.form->Internals().Label2->text().toStdString(), std::to_string(c.slider));
    EXPECT_EQ(w.form->Internals().SaveConfig, c.saveConfig);
    EXPECT_EQ(w.form->Internals().DropPanel1->AlignOf(w.form->Internals().Panel1), c.toolbarTop ? TAlign::Top : TAlign::Bottom);
    // y is compared only for a bar at the top, where it must be 0; at the bottom it would depend
    // on the window's height.
    if (c.toolbarTop) {
      EXPECT_EQ(w.form->Internals().Panel1->y(), 0);
    }
    // Unreadable numbers and a susie folder that does not exist are passed over without an error
    // box.
    EXPECT_TRUE(ui.errors.empty());
  }
}

TEST_F(SettingsWindow, ReadsWindowBoundsEachByItself) {
  WriteText(path, "[config]\nx=30\ny=40\nlx=500\nly=300\n");
  {
    // The inner block ends the first window before the file is rewritten for the second.
    FormWindow w = Window();
    EXPECT_EQ(w.form->pos(), QPoint(30, 40));
    EXPECT_EQ(w.form->size(), QSize(500, 300));
  }
  // -1 is absent; a size beyond the desktop is cut to it.
  WriteText(path, "[config]\nx=-1\ny=25\nlx=2000000000\nly=-1\n");
  FormWindow w = Window();
  // The virtual geometry spans all screens of the desktop, so it is the limit even with several
  // monitors.
  const QSize desktop = QGuiApplication::primaryScreen()->virtualGeometry().size();
  EXPECT_EQ(w.form->pos().y(), 25);
  EXPECT_EQ(w.form->width(), desktop.width());
}

TEST_F(SettingsWindow, WithoutASizeInTheSettingsTheWindowTakesMostOfTheScreenCentred) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  // The case without a file has to come first, since nothing removes the file inside this loop. In
  // the second text -1 means absent, so the result must be the same.
  for (const char* text : {static_cast<const char*>(nullptr), "[config]\nsave=0\nx=-1\nly=-1\n"}) {
    if (text) WriteText(path, text);
    FormWindow w = Window();
    const QRect frame = w.form->frameGeometry();
    EXPECT_GE(frame.width(), area.width() * 3 / 4) << (text ? text : "no file");
    EXPECT_GE(frame.height(), area.height() * 3 / 4);
    EXPECT_TRUE(area.contains(frame));
    // QRect::center() rounds to whole pixels, so each axis may be off by about one.
    EXPECT_LE((frame.center() - area.center()).manhattanLength(), 2);
  }
  // A position alone is kept; the size still suits the screen.
  WriteText(path, "[config]\nx=10\ny=20\n");
  FormWindow w = Window();
  EXPECT_EQ(w.form->pos(), QPoint(10, 20));
}

// A key already present keeps its line and spelling (Quality stays capitalised, 10 becomes 42),
// while x, y, lx and ly are added at the end of the section, before the blank line that precedes
// [keep].
TEST_F(SettingsWindow, CloseWritesQualityAndBoundsIntoTheHandWrittenSection) {
  WriteText(path, "; by hand\n[CONFIG]\nsave=1\nQuality=10\ntoolbar=1\n\n[keep]\na=b\n");
  FormWindow w = Window();
  w.form->Internals().TrackBar1->setValue(42);
  w.form->move(12, 34);
  w.form->resize(520, 310);
  ASSERT_TRUE(w.form->close());
  EXPECT_TRUE(ui.errors.empty());
  const std::string text = ReadText(path);
  const std::string expected =
      "; by hand\n[CONFIG]\nsave=1\nQuality=42\ntoolbar=1\nx=12\ny=34\nlx=520\nly=310\n\n[keep]\na=b\n";
  // Only the beginning is compared, which leaves room for sections that close adds after [keep].
  EXPECT_EQ(text.substr(0, expected.size()), expected);
  EXPECT_EQ(TIniFile(path).ReadSections().front(), "CONFIG");

  // The next start takes them back.
  FormWindow again = Window();
  EXPECT_EQ(again.form->Internals().TrackBar1->value(), 42);
  EXPECT_EQ(again.form->pos(), QPoint(12, 34));
  EXPECT_EQ(again.form->size(), QSize(520, 310));
}

TEST_F(SettingsWindow, WithoutSaveTheConfigSectionIsLeftAlone) {
  const std::string config = "[config]\nquality=10\nsave=0\n";
  WriteText(path, config);
  FormWindow w = Window();
  w.form->Internals().TrackBar1->setValue(77);
  ASSERT_TRUE(w.form->close());
  EXPECT_EQ(ReadText(path).substr(0, config.size()), config);
  // The key list shows that no bounds were added either.
  EXPECT_EQ(TIniFile(path).ReadSection("config"), (std::vector<std::string>{"quality", "save"}));
}

TEST_F(SettingsWindow, TwoCopiesClosedInTurnLeaveTheSecondOnesValues) {
  WriteText(path, "[config]\nsave=1\n");
  // Both windows read the file before either closes, so the second still writes its own 60 over
  // the 20 stored by the first.
  FormWindow first = Window(), second = Window();
  first.form->Internals().TrackBar1->setValue(20);
  second.form->Internals().TrackBar1->setValue(60);
  ASSERT_TRUE(first.form->close());
  ASSERT_TRUE(second.form->close());
  EXPECT_EQ(TIniFile(path).ReadInteger("config", "quality", -1), 60);
  const std::string text = ReadText(path);
  // The first and last match coincide only if the key stands there once; the read above has shown
  // that it exists.
  EXPECT_EQ(text.find("quality="), text.rfind("quality=")) << text;
}

TEST_F(SettingsWindow, ReadOnlyFileKeepsTheWindowOpen) {
  const std::string config = "[config]\nsave=1\nquality=10\n";
  WriteText(path, config);
  ::chmod(path.c_str(), 0444);
  FormWindow w = Window();
  w.form->Internals().TrackBar1->setValue(55);
  EXPECT_FALSE(w.form->close());
  EXPECT_TRUE(w.form->isVisible());
  // A refused close must leave the window usable, so its encoder is still there.
  EXPECT_NE(w.form->Internals().Encoder, nullptr);
  ASSERT_EQ(ui.errors.size(), 1u);
  EXPECT_EQ(ui.errors[0], ErrorBoxText(path + " に書き込めません"));
  EXPECT_EQ(ReadText(path), config);

  // Every attempt fails the same way until the file can be written.
  EXPECT_FALSE(w.form->close());
  EXPECT_EQ(ui.errors.size(), 2u);
  ::chmod(path.c_str(), 0644);
  EXPECT_TRUE(w.form->close());
  EXPECT_FALSE(w.form->isVisible());
  // The slider value survived both failed attempts and is stored once the file is writable.
  EXPECT_EQ(TIniFile(path).ReadInteger("config", "quality", -1), 55);
}

namespace {
// Sets an environment variable for the length of a scope (nullptr: unset).
class ScopedEnv {
 public:
  // The old value is copied into a string before Set(), because the pointer from getenv may not
  // outlive a change of the environment.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    if (old) old_ = old;
    Set(value);
  }
  ~ScopedEnv() { Set(old_ ? old_->c_str() : nullptr); }
  void Set(const char* value) { value ? ::setenv(name_, value, 1) : ::unsetenv(name_); }

 private:
  // Only the pointer is kept, so the name must outlive the object; the callers pass literals.
  const char* name_;
  // Empty optional means the variable was not set, which differs from set to an empty text, and
  // the destructor unsets it again.
  std::optional<std::string> old_;
};
}  // namespace

TEST(SettingsLocation, BesideTheProgramElseUnderTheConfigFolder) {
  ScratchDir dir;
  ScopedEnv xdg("XDG_CONFIG_HOME", dir.File("cfg").c_str());
  ScopedEnv home("HOME", dir.Path().c_str());
  EXPECT_EQ(SettingsFileNameFor(dir.File("lumesa")), dir.File("lumesa.ini"));
  // The program's extension is replaced, not extended: lumesa.bin gives lumesa.ini.
  EXPECT_EQ(SettingsFileNameFor(dir.File("lumesa.bin")), dir.File("lumesa.ini"));
  // A folder that takes no new file (here: one that does not exist).
  EXPECT_EQ(SettingsFileNameFor(dir.File("gone/lumesa")), dir.File("cfg/lumesa/lumesa.ini"));
  // Installed under /usr: never beside the program, whoever runs it.
  for (const char* installed : {"/usr/bin/lumesa", "/usr/local/bin/lumesa"})
    EXPECT_EQ(SettingsFileNameFor(installed), dir.File("cfg/lumesa/lumesa.ini")) << installed;
  // A relative XDG_CONFIG_HOME is ignored, so the path falls back to .config under HOME, just as
  // when it is unset.
  xdg.Set("relative");
  EXPECT_EQ(SettingsFileNameFor(dir.File("gone/lumesa")), dir.File(".config/lumesa/lumesa.ini"));
  xdg.Set(nullptr);
  EXPECT_EQ(SettingsFileNameFor(dir.File("gone/lumesa")), dir.File(".config/lumesa/lumesa.ini"));

  // The fallback folder is made when the file is first written.
  const std::string fallback = dir.File(".config/lumesa/lumesa.ini");
  // This has to come before UpdateFile(), since the scratch folder holds no .config/lumesa yet.
  CreateSettingsFolder(fallback);
  TIniFile ini(fallback);
  ini.WriteString("config", "k", "v");
  ini.UpdateFile();
  EXPECT_EQ(ReadText(fallback), "[config]\nk=v\n");

  OverrideSettingsFileName(dir.File("test.ini"));
  EXPECT_EQ(SettingsFileName(), dir.File("test.ini"));
  OverrideSettingsFileName("");
  EXPECT_NE(SettingsFileName(), dir.File("test.ini"));
}
