// SPDX-License-Identifier: GPL-3.0-or-later
// The tool settings dialog on its own: OK, Cancel, browsing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <climits>

#include "Exceptions.h"
#include "ScriptedUi.h"
#include "TestFiles.h"
#include "aToolDlg.h"

namespace {
std::string Text(QLineEdit* edit) { return edit->text().toStdString(); }

std::string Cwd() {
  char buffer[PATH_MAX];
  // An empty string stands for a failed getcwd.
  return ::getcwd(buffer, sizeof buffer) ? buffer : "";
}

struct DialogTest : ::testing::Test {
  // Declared before the dialog so that the scripted Ui is in place when the dialog is made and is
  // still there when it is destroyed.
  ScriptedUi ui;
  TToolDlg dlg;

  // Three different cases: a name with an ampersand, which Qt reads as a shortcut mark in
  // captions, a path with a blank, and a slot without a program.
  void SetSlots() {
    dlg.ToolName[0] = "View&er";
    dlg.ToolExe[0] = "/usr/bin/viewer";
    dlg.ToolName[1] = "Editor";
    dlg.ToolExe[1] = "/opt/edit dir/edit";
    dlg.ToolName[2] = "Third";
    dlg.ToolExe[2] = "";
  }
};
}  // namespace

TEST_F(DialogTest, NewDialogHoldsTheDesignedNamesAndNoPrograms) {
  EXPECT_EQ(dlg.windowTitle().toStdString(), "ツールの設定");
  const char* const names[3] = {"ツールA", "ツールB", "ツールC"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(dlg.ToolName[i], names[i]);
    EXPECT_EQ(dlg.ToolExe[i], "");
    EXPECT_EQ(dlg.PageControl1->tabText(i).toStdString(), names[i]);
  }
}

TEST_F(DialogTest, OkTakesTheEditedTexts) {
  SetSlots();
  ui.modalResults = {QDialog::Accepted};
  // The hook plays the user: it runs inside Execute, after the edit boxes have been filled from
  // the slots and before the result code is returned.
  ui.onModal = [&](QDialog&) {
    // Every opening starts from the slot values.
    EXPECT_EQ(Text(dlg.NameEditA), "View&er");
    EXPECT_EQ(Text(dlg.ExeEditB), "/opt/edit dir/edit");
    EXPECT_EQ(Text(dlg.ExeEditC), "");
    dlg.ExeEditA->clear();
    dlg.NameEditC->setText("Renamed");
  };
  ASSERT_TRUE(dlg.Execute());
  EXPECT_EQ(dlg.ToolName[0], "View&er");
  // An emptied program box is a valid entry and clears the slot.
  EXPECT_EQ(dlg.ToolExe[0], "");
  EXPECT_EQ(dlg.ToolName[1], "Editor");
  EXPECT_EQ(dlg.ToolExe[1], "/opt/edit dir/edit");
  EXPECT_EQ(dlg.ToolName[2], "Renamed");
}

TEST_F(DialogTest, CancelKeepsTheSlotsEvenAfterABrowse) {
  SetSlots();
  // No modal result is queued in this test, so both openings end as Rejected.
  ui.openAnswers = {"/elsewhere/Viewer.exe"};
  ui.onModal = [&](QDialog&) {
    dlg.NameEditA->setText("typed");
    dlg.ButtonB->click();  // the real button, through its handler
    EXPECT_EQ(Text(dlg.ExeEditB), "/elsewhere/Viewer.exe");
  };
  EXPECT_FALSE(dlg.Execute());
  EXPECT_EQ(dlg.ToolName[0], "View&er");
  // The browse on page B also fills in a name, so this slot's name has to be checked as well as
  // its program.
  EXPECT_EQ(dlg.ToolName[1], "Editor");
  EXPECT_EQ(dlg.ToolExe[1], "/opt/edit dir/edit");

  // Text left behind by Cancel does not survive into the next opening.
  ui.onModal = [&](QDialog&) {
    EXPECT_EQ(Text(dlg.NameEditA), "View&er");
    EXPECT_EQ(Text(dlg.ExeEditB), "/opt/edit dir/edit");
  };
  EXPECT_FALSE(dlg.Execute());
  EXPECT_TRUE(ui.errors.empty());
}

TEST_F(DialogTest, BrowseFillsProgramAndNameOfItsOwnPage) {
  // The expected name is the file name without its folder and its last extension only: "/a
  // b/my.tool.sh" gives "my.tool", while "gimp" has none to lose.
  const struct {
    QPushButton* button;
    QLineEdit* name;
    QLineEdit* exe;
    const char* chosen;
    const char* expectedName;
  } cases[] = {
      {dlg.ButtonA, dlg.NameEditA, dlg.ExeEditA, "/some/folder/Viewer.exe", "Viewer"},
      {dlg.ButtonB, dlg.NameEditB, dlg.ExeEditB, "/a b/my.tool.sh", "my.tool"},
      {dlg.ButtonC, dlg.NameEditC, dlg.ExeEditC, "/usr/bin/gimp", "gimp"},
  };
  for (const auto& c : cases) {
    ui.openAnswers = {c.chosen};
    // One handler serves all three pages and tells them apart by the button it is given, so it can
    // be called directly, without a click.
    dlg.ButtonAClick(c.button);
    EXPECT_EQ(Text(c.exe), c.chosen);
    EXPECT_EQ(Text(c.name), c.expectedName);
  }
  // The other pages were not touched by a browse on one page.
  EXPECT_EQ(Text(dlg.NameEditA), "Viewer");

  // A cancelled browse changes nothing.
  ui.openAnswers = {""};
  // The empty answer cancels, so both boxes must keep what the first browse put there.
  dlg.ButtonAClick(dlg.ButtonA);
  EXPECT_EQ(Text(dlg.ExeEditA), "/some/folder/Viewer.exe");
  EXPECT_EQ(Text(dlg.NameEditA), "Viewer");

  // Three browses and the cancelled one: each request is recorded, whatever its answer.
  ASSERT_EQ(ui.openDialogs.size(), 4u);
  ASSERT_EQ(ui.openDialogs[0].filter.size(), 2u);
  EXPECT_EQ(ui.openDialogs[0].filter[0].first, "プログラム");
  EXPECT_EQ(ui.openDialogs[0].filter[1].first, "すべて");
}

TEST_F(DialogTest, BrowseThenEditTheNameKeepsTheEditedNameOnOk) {
  ui.openAnswers = {"/tools/Viewer"};
  ui.modalResults = {QDialog::Accepted};
  ui.onModal = [&](QDialog&) {
    // Browsing writes a name of its own, so the edit has to come after it to show that the later
    // text is the one OK takes.
    dlg.ButtonAClick(dlg.ButtonA);
    dlg.NameEditA->setText("My viewer");
  };
  ASSERT_TRUE(dlg.Execute());
  EXPECT_EQ(dlg.ToolExe[0], "/tools/Viewer");
  EXPECT_EQ(dlg.ToolName[0], "My viewer");
}

// The sender is checked before any file dialog opens, so the queued answer stays unused and the
// program box stays empty.
TEST_F(DialogTest, BrowseFromAnythingButTheThreeButtonsIsAFault) {
  ui.openAnswers = {"/x/y"};
  try {
    dlg.ButtonAClick(dlg.OKBtn);
    FAIL() << "no fault";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "そんなアホな…");
  }
  EXPECT_TRUE(ui.openDialogs.empty());
  EXPECT_EQ(Text(dlg.ExeEditA), "");
}

TEST_F(DialogTest, CurrentDirectoryIsRestoredWhateverTheResult) {
  ScratchDir other;
  const std::string before = Cwd();
  for (int result : {QDialog::Accepted, QDialog::Rejected}) {
    ui.modalResults = {result};
    // Moves the whole process elsewhere while the dialog is open. Execute has to bring it back for
    // OK and Cancel alike. The scratch folder outlives the loop, so the move is possible both
    // times.
    ui.onModal = [&](QDialog&) { ASSERT_EQ(::chdir(other.Path().c_str()), 0); };
    dlg.Execute();
    EXPECT_EQ(Cwd(), before);
  }
}

TEST_F(DialogTest, EnterInAnEditBoxActsAsOk) {
  // Shown directly and not through Execute, because the scripted RunModal would return at once and
  // no key would reach the dialog.
  dlg.show();
  dlg.NameEditA->setFocus();
  QTest::keyClick(dlg.NameEditA, Qt::Key_Return);
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  dlg.show();
  // A new dialog's result is already Rejected, so this check means something only because Enter
  // has set Accepted before it.
  QTest::keyClick(dlg.NameEditA, Qt::Key_Escape);
  EXPECT_EQ(dlg.result(), QDialog::Rejected);
}
