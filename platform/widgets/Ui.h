// SPDX-License-Identifier: GPL-3.0-or-later
// The one seam through which the program shows modal windows and starts programs.
// The program runs on QtUi; tests install a scripted Ui that records and answers.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

class QDialog;
class QWidget;

struct FileDialogOptions {
  std::vector<std::pair<std::string, std::string>> filter;  // description, patterns ("*.a;*.b")
  std::string initialDir;
  std::string fileName;
  std::string defaultExt;  // without dot; added to a name typed without extension
  bool mustExist = false;
  bool overwritePrompt = false;
  std::string title;  // empty: the dialog's own
};

class Ui {
 public:
  virtual ~Ui() = default;
  // The standard error box: message, caption "lumesa", stop icon, OK.
  virtual void ErrorBox(const std::string& message) = 0;
  // A plain message box: caption "lumesa", OK.
  virtual void MessageBox(const std::string& message) = 0;
  // Open and save dialogs; false when the user cancels. The chosen path is the
  // full path.
  virtual bool OpenFileDialog(QWidget* parent, const FileDialogOptions& options, std::string& path) = 0;
  virtual bool SaveFileDialog(QWidget* parent, const FileDialogOptions& options, std::string& path) = 0;
  // An open dialog that takes several existing files, and one that chooses a folder
  // (options.initialDir and the title only); false when the user cancels.
  virtual bool OpenFilesDialog(QWidget* parent, const FileDialogOptions& options,
                               std::vector<std::string>& paths) = 0;
  virtual bool FolderDialog(QWidget* parent, const FileDialogOptions& options, std::string& path) = 0;
  // Runs a dialog modally and returns its result code.
  virtual int RunModal(QDialog& dialog) = 0;
  // Starts a program detached, with this argument vector (argv[0] is the program);
  // never through a shell. False when it could not be started.
  virtual bool StartProgram(const std::vector<std::string>& argv) = 0;
};

Ui& CurrentUi();
// Installs another Ui (tests); nullptr puts the Qt one back. Returns the previous one.
Ui* SetUi(Ui* ui);

// The text the error box shows for an exception's message: a full stop is appended
// when the last byte sorts after '.'.
std::string ErrorBoxText(const std::string& message);

// Runs one event handler: every exception that leaves it is shown in the standard
// error box and the program goes on, as for every other handler.
void HandleEvent(const std::function<void()>& handler);

// The Qt implementation, used by the program.
class QtUi : public Ui {
 public:
  void ErrorBox(const std::string& message) override;
  void MessageBox(const std::string& message) override;
  bool OpenFileDialog(QWidget* parent, const FileDialogOptions& options, std::string& path) override;
  bool SaveFileDialog(QWidget* parent, const FileDialogOptions& options, std::string& path) override;
  bool OpenFilesDialog(QWidget* parent, const FileDialogOptions& options, std::vector<std::string>& paths) override;
  bool FolderDialog(QWidget* parent, const FileDialogOptions& options, std::string& path) override;
  int RunModal(QDialog& dialog) override;
  bool StartProgram(const std::vector<std::string>& argv) override;
};
