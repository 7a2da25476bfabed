// SPDX-License-Identifier: GPL-3.0-or-later
// TToolDlg: the dialog that names the three external tools and their programs.
// It also holds the slot values (A, B, C = 0, 1, 2) that the main window reads.
#pragma once

#include <QDialog>
#include <string>

#include "Ui.h"

class QLabel;
class QLineEdit;
class QObject;
class QPushButton;
class QTabWidget;
class QWidget;

class TToolDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TToolDlg(QWidget* parent = nullptr);
  ~TToolDlg() override;

  // Shows the dialog modally on the slot values; true after OK, once the edited
  // texts have become the slot values. The current directory is the same afterwards.
  bool Execute();
  // Browse for the program of the page whose button is the sender. The choice goes
  // into the page's edit boxes only, so Cancel undoes it like any other edit.
  void ButtonAClick(QObject* Sender);
  // A tool name as the window shows it: the program's own default names in the
  // window's language, any other as it is. What is stored never changes with it.
  static QString ShownName(const std::string& stored);

  std::string ToolName[3];
  std::string ToolExe[3];

  // ---- components (designer names) ----
  QTabWidget* PageControl1 = nullptr;
  QWidget* TabSheet1 = nullptr;
  QWidget* TabSheet2 = nullptr;
  QWidget* TabSheet3 = nullptr;
  QLabel *Label1 = nullptr, *Label3 = nullptr, *Label7 = nullptr;
  QLineEdit *NameEditA = nullptr, *NameEditB = nullptr, *NameEditC = nullptr;
  QLabel *Label2 = nullptr, *Label4 = nullptr, *Label8 = nullptr;
  QLineEdit *ExeEditA = nullptr, *ExeEditB = nullptr, *ExeEditC = nullptr;
  QPushButton *ButtonA = nullptr, *ButtonB = nullptr, *ButtonC = nullptr;
  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;
  FileDialogOptions OpenDialog1;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QWidget* BuildSheet(const QString& caption, const char* name, QLabel*& nameLabel, QLineEdit*& nameEdit,
                      QLabel*& exeLabel, QLineEdit*& exeEdit, QPushButton*& button);
  QLineEdit* NameEdit(int slot) const;
  QLineEdit* ExeEdit(int slot) const;
};
