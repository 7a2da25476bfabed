// SPDX-License-Identifier: GPL-3.0-or-later
// The tool names and programs: menu captions, reading at show, writing at close.
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>

#include "FormHarness.h"
#include "TestFiles.h"

namespace {
// Drives the window through FormHarness and checks that tool names and programs agree between the
// ini file, the dialog and the menu. Showing the window reads iniPath, and closing it writes the
// file back. To edit settings, a test queues a result in modalResults, changes the fields from the
// onModal callback and triggers ToolSetting1.
std::string Caption(QAction* item) { return item->text().toStdString(); }

struct ToolSettingsTest : ::testing::Test {
  FormHarness w;
};

}  // namespace

TEST_F(ToolSettingsTest, MenuCaptionsFollowOkOnly) {
  w->show();
  // One answer is queued: the first trigger uses it up, which leaves none for the second.
  w.ui.modalResults = {QDialog::Accepted};
  w.ui.onModal = [&](QDialog&) {
    w.dialog->NameEditA->setText("My &Viewer");
    w.dialog->NameEditC->clear();
  };
  w->Internals().ToolSetting1->trigger();
  EXPECT_EQ(Caption(w->Internals().ToolA1), "My &Viewer");
  EXPECT_EQ(Caption(w->Internals().ToolB1), "ツール&B");
  // An emptied name is kept as an empty caption; the default does not come back.
  EXPECT_EQ(Caption(w->Internals().ToolC1), "");

  w.ui.onModal = [&](QDialog&) { w.dialog->NameEditB->setText("Cancelled"); };
  w->Internals().ToolSetting1->trigger();  // no answer: Cancel
  EXPECT_EQ(Caption(w->Internals().ToolB1), "ツール&B");
  EXPECT_EQ(w.dialog->ToolName[1], "ツール&B");
  EXPECT_TRUE(w.ui.errors.empty());
}

TEST_F(ToolSettingsTest, ShowingWithoutAFileGivesTheDefaults) {
  EXPECT_EQ(w.dialog->ToolName[0], "ツールA");  // the dialog's design, before the show
  w->show();
  const char* const names[3] = {"ツール&A", "ツール&B", "ツール&C"};
  QAction* const items[3] = {w->Internals().ToolA1, w->Internals().ToolB1, w->Internals().ToolC1};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(w.dialog->ToolName[i], names[i]);
    EXPECT_EQ(Caption(items[i]), names[i]);
    EXPECT_EQ(w.dialog->ToolExe[i], "");
  }
}

TEST_F(ToolSettingsTest, FirstCloseWritesTheToolSectionAlone) {
  w->show();
  w->close();
  // The whole text is compared, so any further section or key written at close fails the test.
  EXPECT_EQ(ReadText(w.iniPath),
            "[Extension]\n"
            "ToolA_Name=ツール&A\nToolA_Exe=\n"
            "ToolB_Name=ツール&B\nToolB_Exe=\n"
            "ToolC_Name=ツール&C\nToolC_Exe=\n");
}

TEST_F(ToolSettingsTest, HandWrittenSectionIsReadAgainAtEveryShowAndKept) {
  const std::string longProgram = "/" + std::string(3000, 'p');
  WriteText(w.iniPath, "[extension]\nToolA_Name=Viewer\nToolA_Exe=" + longProgram + "\nToolB_Exe=/bin/b\n");
  w->show();
  EXPECT_EQ(w.dialog->ToolName[0], "Viewer");
  EXPECT_EQ(Caption(w->Internals().ToolA1), "Viewer");
  // The program is 3001 characters long, slash included; reading keeps the first 2047.
  EXPECT_EQ(w.dialog->ToolExe[0], longProgram.substr(0, 2047));
  EXPECT_EQ(w.dialog->ToolExe[1], "/bin/b");

  // Shown again after being hidden: read again.
  WriteText(w.iniPath, "[extension]\nToolA_Name=Other\nToolB_Exe=/bin/b\n");
  w->hide();
  w->show();
  EXPECT_EQ(Caption(w->Internals().ToolA1), "Other");
  // The rewritten file has no ToolA_Exe line, so the long program from the first show must not
  // linger.
  EXPECT_EQ(w.dialog->ToolExe[0], "");

  // A program emptied in the dialog is written as an empty value under the header
  // as the user wrote it.
  w.ui.modalResults = {QDialog::Accepted};
  w.ui.onModal = [&](QDialog&) { w.dialog->ExeEditB->clear(); };
  w->Internals().ToolSetting1->trigger();
  w->close();
  const std::string text = ReadText(w.iniPath);
  // find is case-sensitive, so this catches a second section added under the default spelling.
  EXPECT_EQ(text.find("[Extension]"), std::string::npos) << text;
  // With position 0, rfind can match only at the start of the text.
  EXPECT_EQ(text.rfind("[extension]\n", 0), 0u) << text;
  EXPECT_NE(text.find("\nToolB_Exe=\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nToolA_Name=Other\n"), std::string::npos) << text;
}
