// SPDX-License-Identifier: GPL-3.0-or-later
#include "Ui.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QStringList>
#include <new>

#include "Exceptions.h"
#include "Strings.h"

namespace {
QtUi g_qtUi;
Ui* g_ui = &g_qtUi;

QString FilterText(const FileDialogOptions& options) {
  QStringList parts;
  for (const auto& [description, patterns] : options.filter) {
    QString globs = ToQ(patterns);
    globs.replace(';', ' ');
    parts << ToQ(description) + " (" + globs + ")";
  }
  return parts.join(";;");
}

// Sets the folder, proposed name and filter common to both dialogs.
void Prepare(QFileDialog& dialog, const FileDialogOptions& options) {
  dialog.setNameFilters(FilterText(options).split(";;"));
  if (!options.initialDir.empty()) dialog.setDirectory(PathToQ(options.initialDir));
  if (!options.fileName.empty()) dialog.selectFile(PathToQ(options.fileName));
  if (!options.defaultExt.empty()) dialog.setDefaultSuffix(ToQ(options.defaultExt));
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
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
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
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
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
