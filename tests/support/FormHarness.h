// A main window for tests, made as the program makes it, with a scripted Ui.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "Form.h"
#include "Rsub.h"
#include "ScriptedUi.h"
#include "aToolDlg.h"

struct FormHarness {
  ScriptedUi ui;
  TSpiload spiload;
  TToolDlg* toolDlg = nullptr;
  std::unique_ptr<TForm1> form;
  std::unique_ptr<TToolDlg> dialog;

  // params are the command line's parameters (argv[1..]).
  explicit FormHarness(const std::vector<std::string>& params = {}) {
    std::vector<std::string> argv = {"lumesa"};
    argv.insert(argv.end(), params.begin(), params.end());
    std::vector<char*> raw;
    for (auto& a : argv) raw.push_back(a.data());
    ProgramCommandLine() = MakeCommandLine(static_cast<int>(raw.size()), raw.data());
    form = std::make_unique<TForm1>(spiload, toolDlg);
    dialog = std::make_unique<TToolDlg>(form.get());
    toolDlg = dialog.get();
  }
  ~FormHarness() {
    dialog.reset();
    form.reset();
    ProgramCommandLine() = CommandLine();
  }
  TForm1& operator*() { return *form; }
  TForm1* operator->() { return form.get(); }
};
