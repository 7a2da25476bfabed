// SPDX-License-Identifier: GPL-3.0-or-later
// The three external tools: their menu items, starting them, and their settings.
#include <unistd.h>

#include <climits>

#include <QAction>

#include "Files.h"
#include "Form.h"
#include "IniFile.h"
#include "SettingsFile.h"
#include "Ui.h"
#include "ViewportPreview.h"
#include "aToolDlg.h"

namespace {
const char* const kToolSection = "extension";  // read; written as "Extension"
const char* const kNameKeys[3] = {"ToolA_Name", "ToolB_Name", "ToolC_Name"};
const char* const kExeKeys[3] = {"ToolA_Exe", "ToolB_Exe", "ToolC_Exe"};
const char* const kDefaultNames[3] = {"ツール&A", "ツール&B", "ツール&C"};

// A relative path made absolute against the current directory, so the program that
// was checked is the one started (no search of PATH) and a file name starting with
// '-' never reads as an option.
AnsiString Absolute(const AnsiString& path) {
  if (path.empty() || path[0] == '/') return path;
  char buffer[PATH_MAX];
  if (!::getcwd(buffer, sizeof buffer)) return path;
  return AnsiString(buffer) + "/" + path;
}

bool IsExecutableFile(const AnsiString& path) {
  return FileExists(path) && ::access(path.c_str(), X_OK) == 0;
}
}  // namespace

int TForm1::ToolIndexOf(QObject* Sender) const {
  QObject* const items[3] = {ToolA1, ToolB1, ToolC1};
  for (int i = 0; i < 3; ++i) {
    if (Sender && items[i] == Sender) return i;
  }
  return -1;
}

void TForm1::ToolA1Click(QAction* sender) {
  const int i = ToolIndexOf(sender);
  if (i < 0 || !ToolDlg) return;
  if (!FileExists(CurrentFile)) return;
  const AnsiString program = ToolDlg->ToolExe[i];
  if (!IsExecutableFile(program)) return;
  ViewportPreview->Finish();  // a tool starts on a settled workspace, never mid-encode
  CurrentUi().StartProgram({Absolute(program), Absolute(CurrentFile)});
}

void TForm1::ToolSetting1Click() {
  if (!ToolDlg || !ToolDlg->Execute()) return;
  QAction* const items[3] = {ToolA1, ToolB1, ToolC1};
  for (int i = 0; i < 3; ++i) items[i]->setText(TToolDlg::ShownName(ToolDlg->ToolName[i]));
}

void TForm1::LoadToolSettings() {
  if (!ToolDlg) return;
  TIniFile ini(SettingsFileName());
  QAction* const items[3] = {ToolA1, ToolB1, ToolC1};
  for (int i = 0; i < 3; ++i) {
    ToolDlg->ToolName[i] = ini.ReadString(kToolSection, kNameKeys[i], kDefaultNames[i]);
    items[i]->setText(TToolDlg::ShownName(ToolDlg->ToolName[i]));
    ToolDlg->ToolExe[i] = ini.ReadString(kToolSection, kExeKeys[i], "");
  }
}

void TForm1::SaveToolSettings(TIniFile& ini) {
  if (!ToolDlg) return;
  for (int i = 0; i < 3; ++i) {
    ini.WriteString("Extension", kNameKeys[i], ToolDlg->ToolName[i]);
    ini.WriteString("Extension", kExeKeys[i], ToolDlg->ToolExe[i]);
  }
}
