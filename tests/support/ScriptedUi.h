// SPDX-License-Identifier: GPL-3.0-or-later
// A Ui for tests: records every modal window and program start, answers dialogs as
// told, and never blocks.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "Ui.h"

class ScriptedUi : public Ui {
 public:
  ScriptedUi();
  ~ScriptedUi() override;

  std::vector<std::string> errors;    // error box texts, as shown
  std::vector<std::string> messages;  // message box texts
  std::vector<std::vector<std::string>> started;  // argument vectors of started programs
  std::vector<FileDialogOptions> openDialogs, saveDialogs, filesDialogs, folderDialogs;
  // Answers for the next dialogs: a path, or "" to cancel. No answer left: cancel.
  std::deque<std::string> openAnswers, saveAnswers, folderAnswers;
  // The same for the dialog that takes several files: no paths to cancel.
  std::deque<std::vector<std::string>> filesAnswers;
  // Result codes for RunModal; with none left, the dialog is rejected. A hook may
  // fill the dialog's fields before the code is returned.
  std::deque<int> modalResults;
  std::function<void(QDialog&)> onModal;

  void ErrorBox(const std::string& message) override;
  void MessageBox(const std::string& message) override;
  bool OpenFileDialog(QWidget*, const FileDialogOptions& options, std::string& path) override;
  bool SaveFileDialog(QWidget*, const FileDialogOptions& options, std::string& path) override;
  bool OpenFilesDialog(QWidget*, const FileDialogOptions& options, std::vector<std::string>& paths) override;
  bool FolderDialog(QWidget*, const FileDialogOptions& options, std::string& path) override;
  int RunModal(QDialog& dialog) override;
  bool StartProgram(const std::vector<std::string>& argv) override;

 private:
  Ui* previous_;
};
