// The main window and the tool dialog made as the program entry makes them, on a
// settings file of the test's own and a scripted Ui.
#pragma once

#include <string>

#include "Form.h"
#include "Rsub.h"
#include "ScriptedUi.h"
#include "TestFiles.h"
#include "aToolDlg.h"

// Points the program at a settings file inside the scratch folder for its lifetime.
class SettingsFileScope {
 public:
  explicit SettingsFileScope(const std::string& path);
  ~SettingsFileScope();
};

struct ToolWorkspace {
  ScriptedUi ui;
  ScratchDir dir;
  std::string iniPath = dir.File("lumesa.ini");
  SettingsFileScope settings{iniPath};
  TSpiload spiload;
  TToolDlg* toolDlg = nullptr;
  TForm1 form{spiload, toolDlg};
  TToolDlg dialog{&form};

  ToolWorkspace();
};

// Writes an executable shell script (mode 0755).
void WriteScript(const std::string& path, const std::string& body);

// A script that writes the number of its arguments, then each one in brackets on a
// line of its own, into the file named; the file appears whole, once complete.
std::string RecordingScript(const std::string& outputPath);

std::string ReadText(const std::string& path);
void WriteText(const std::string& path, const std::string& text);
