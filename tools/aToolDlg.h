// TToolDlg: the dialog that names the three external tools and their programs.
#pragma once

#include <QDialog>
#include <string>

class TToolDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TToolDlg(QWidget* parent = nullptr);

  std::string ToolName[3];
  std::string ToolExe[3];
};
