// SPDX-License-Identifier: GPL-3.0-or-later
#include "Ui.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QMessageBox>
#include <QProcess>
#include <QStringList>
#include <QTreeView>
#include <new>

#include "Exceptions.h"
#include "Strings.h"

namespace {
QtUi g_qtUi;
Ui* g_ui = &g_qtUi;

// Qt reads a filter's patterns from the last parentheses of its text and shows that
// text; it also knows to hide those parentheses. A name that already lists its
// patterns (often with ';' between them, which Qt would not split) is shown as it is,
// another with its patterns added once; the patterns Qt filters by follow, hidden.
QStringList FilterTexts(const FileDialogOptions& options) {
  QStringList texts;
  for (const auto& [description, patterns] : options.filter) {
    QString globs = ToQ(patterns);
    globs.replace(';', ' ');
    QString shown = ToQ(description);
    if (!shown.endsWith(')')) shown += " (" + globs + ")";
    texts << shown + " (" + globs + ")";
  }
  return texts;
}

// The size the user last gave a file dialog in this run; at first one that fits its
// columns (name, size, type, date) without cutting them.
QSize& FileDialogSize() {
  static QSize size(900, 560);
  return size;
}

// Sets the folder, proposed name, filter, title and size common to every file dialog.
void Prepare(QFileDialog& dialog, const FileDialogOptions& options) {
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setNameFilters(FilterTexts(options));
  if (!options.initialDir.empty()) dialog.setDirectory(PathToQ(options.initialDir));
  if (!options.fileName.empty()) dialog.selectFile(PathToQ(options.fileName));
  if (!options.defaultExt.empty()) dialog.setDefaultSuffix(ToQ(options.defaultExt));
  if (!options.title.empty()) dialog.setWindowTitle(ToQ(options.title));
  dialog.resize(FileDialogSize());
  // Qt's own dialog starts its columns narrow and cuts sizes and dates: the name takes
  // the room the others leave, each of them the width of its contents.
  if (auto* list = dialog.findChild<QTreeView*>("treeView")) {
    QHeaderView* header = list->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < header->count(); ++column)
      header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
  }
}

// Runs the dialog and keeps the size it had when it closed.
bool Run(QFileDialog& dialog) {
  const bool accepted = dialog.exec() == QDialog::Accepted;
  FileDialogSize() = dialog.size();
  return accepted && !dialog.selectedFiles().isEmpty();
}
}  // namespace

Ui& CurrentUi() { return *g_ui; }

Ui* SetUi(Ui* ui) {
  Ui* previous = g_ui;
  g_ui = ui ? ui : &g_qtUi;
  return previous;
}

std::string ErrorBoxText(const std::string& message) {
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
  return message;
}

void HandleEvent(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::bad_alloc&) {
    CurrentUi().ErrorBox(ErrorBoxText(FromQ(QCoreApplication::translate("Exception", "メモリが足りません"))));
  } catch (const std::exception& e) {
    CurrentUi().ErrorBox(ErrorBoxText(e.what()));
  }
}

void QtUi::ErrorBox(const std::string& message) {
  QMessageBox box(QMessageBox::Critical, "lumesa", ToQ(message), QMessageBox::Ok,
                  QApplication::activeWindow());
  box.exec();
}

void QtUi::MessageBox(const std::string& message) {
  QMessageBox box(QMessageBox::NoIcon, "lumesa", ToQ(message), QMessageBox::Ok,
                  QApplication::activeWindow());
  box.exec();
}

bool QtUi::OpenFileDialog(QWidget* parent, const FileDialogOptions& options, std::string& path) {
  QFileDialog dialog(parent);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(options.mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  Prepare(dialog, options);
  if (!Run(dialog)) return false;
  path = PathFromQ(dialog.selectedFiles().front());
  return true;
}

bool QtUi::SaveFileDialog(QWidget* parent, const FileDialogOptions& options, std::string& path) {
  QFileDialog dialog(parent);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  // Qt's own dialog asks before replacing unless told not to.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !options.overwritePrompt);
  Prepare(dialog, options);
  if (!Run(dialog)) return false;
  path = PathFromQ(dialog.selectedFiles().front());
  return true;
}

bool QtUi::OpenFilesDialog(QWidget* parent, const FileDialogOptions& options, std::vector<std::string>& paths) {
  QFileDialog dialog(parent);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  Prepare(dialog, options);
  if (!Run(dialog)) return false;
  paths.clear();
  for (const QString& file : dialog.selectedFiles()) paths.push_back(PathFromQ(file));
  return true;
}

bool QtUi::FolderDialog(QWidget* parent, const FileDialogOptions& options, std::string& path) {
  QFileDialog dialog(parent);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  Prepare(dialog, options);
  if (!Run(dialog)) return false;
  path = PathFromQ(dialog.selectedFiles().front());
  return true;
}

int QtUi::RunModal(QDialog& dialog) { return dialog.exec(); }

bool QtUi::StartProgram(const std::vector<std::string>& argv) {
  if (argv.empty()) return false;
  QStringList args;
  for (size_t i = 1; i < argv.size(); ++i) args << PathToQ(argv[i]);
  return QProcess::startDetached(PathToQ(argv[0]), args);
}
