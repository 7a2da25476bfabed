// SPDX-License-Identifier: GPL-3.0-or-later
#include "ScriptedUi.h"

#include <QDialog>

// Installs itself as the program's Ui and keeps the one it replaced for the destructor, so nested
// instances must end in the reverse order of their making.
ScriptedUi::ScriptedUi() : previous_(SetUi(this)) {}
ScriptedUi::~ScriptedUi() { SetUi(previous_); }

void ScriptedUi::ErrorBox(const std::string& message) { errors.push_back(message); }
void ScriptedUi::MessageBox(const std::string& message) { messages.push_back(message); }

namespace {
// Takes one answer off the queue. An empty answer is used up and cancels, leaving path empty; with
// no answer left, path keeps its old value.
bool Answer(std::deque<std::string>& answers, std::string& path) {
  if (answers.empty()) return false;
  path = answers.front();
  answers.pop_front();
  return !path.empty();
}
}  // namespace

bool ScriptedUi::OpenFileDialog(QWidget*, const FileDialogOptions& options, std::string& path) {
  // Recorded before the answer is looked up, so cancelled dialogs count as well.
  openDialogs.push_back(options);
  return Answer(openAnswers, path);
}

bool ScriptedUi::SaveFileDialog(QWidget*, const FileDialogOptions& options, std::string& path) {
  saveDialogs.push_back(options);
  return Answer(saveAnswers, path);
}

bool ScriptedUi::OpenFilesDialog(QWidget*, const FileDialogOptions& options, std::vector<std::string>& paths) {
  filesDialogs.push_back(options);
  if (filesAnswers.empty()) return false;
  paths = filesAnswers.front();
  filesAnswers.pop_front();
  return !paths.empty();
}

bool ScriptedUi::FolderDialog(QWidget*, const FileDialogOptions& options, std::string& path) {
  folderDialogs.push_back(options);
  return Answer(folderAnswers, path);
}

int ScriptedUi::RunModal(QDialog& dialog) {
  // The hook runs before the result is taken, so it may still queue the code for this very dialog.
  if (onModal) onModal(dialog);
  if (modalResults.empty()) return QDialog::Rejected;
  int result = modalResults.front();
  modalResults.pop_front();
  return result;
}

bool ScriptedUi::StartProgram(const std::vector<std::string>& argv) {
  // Nothing is really started; the caller is told that it succeeded.
  started.push_back(argv);
  return true;
}
