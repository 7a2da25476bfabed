// SPDX-License-Identifier: GPL-3.0-or-later
// The main window for tests, made as the program entry makes it (the form, then the
// tool dialog), in a workspace of its own: a scripted Ui, a scratch folder, and the
// settings file inside that folder, so that a developer's own settings file never
// changes a result. Header-only: a test that uses it links lumesa_app.
#pragma once

#include <gtest/gtest.h>

#include <QtWidgets/qtestsupport_widgets.h>
#include <memory>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "Form.h"
#include "Rsub.h"
#include "ScriptedUi.h"
#include "SettingsFile.h"
#include "TestFiles.h"
#include "aToolDlg.h"

// A scripted Ui and a scratch folder that holds the settings file, redirected there
// for the workspace's lifetime.
class FormWorkspace {
 public:
  FormWorkspace() { OverrideSettingsFileName(iniPath); }
  ~FormWorkspace() { OverrideSettingsFileName(""); }
  FormWorkspace(const FormWorkspace&) = delete;
  FormWorkspace& operator=(const FormWorkspace&) = delete;

  ScriptedUi ui;
  ScratchDir dir;
  const std::string iniPath = dir.File("lumesa.ini");
};

// Exposed: shown (offscreen) and waited for, so that layout and scroll ranges are live.
enum class FormShow { Hidden, Exposed };

// One main window with its tool dialog, on the settings file of a workspace (several
// windows may share one, as copies of the program share a settings file). params are
// the command line's parameters (argv[1..]), which the form reads when it is made.
class FormWindow {
 public:
  // The workspace is asked for so that no window is made on the real settings file.
  explicit FormWindow(const FormWorkspace& /*workspace*/, const std::vector<std::string>& params = {},
                      FormShow show = FormShow::Hidden) {
    std::vector<std::string> argv = {"lumesa"};
    argv.insert(argv.end(), params.begin(), params.end());
    std::vector<char*> raw;
    for (std::string& arg : argv) raw.push_back(arg.data());
    ProgramCommandLine() = MakeCommandLine(static_cast<int>(raw.size()), raw.data());
    form = std::make_unique<TForm1>(spiload, toolDlg);
    dialog = std::make_unique<TToolDlg>(form.get());
    toolDlg = dialog.get();
    if (show == FormShow::Exposed) {
      form->show();
      if (!QTest::qWaitForWindowExposed(form.get())) ADD_FAILURE() << "the window was not shown";
    }
  }
  ~FormWindow() {
    Close();
    ProgramCommandLine() = CommandLine();
  }
  FormWindow(const FormWindow&) = delete;
  FormWindow& operator=(const FormWindow&) = delete;

  // Destroys the dialog, then the form, as the program ends.
  void Close() {
    dialog.reset();
    form.reset();
  }

  TForm1& operator*() { return *form; }
  TForm1* operator->() { return form.get(); }

  TSpiload spiload;
  TToolDlg* toolDlg = nullptr;
  std::unique_ptr<TForm1> form;
  std::unique_ptr<TToolDlg> dialog;
};

// The common case: one window in a workspace of its own.
class FormHarness : public FormWorkspace, public FormWindow {
 public:
  explicit FormHarness(const std::vector<std::string>& params = {}, FormShow show = FormShow::Hidden)
      : FormWindow(*this, params, show) {}
  explicit FormHarness(FormShow show) : FormHarness({}, show) {}
};
