#include "aToolDlg.h"

TToolDlg::TToolDlg(QWidget* parent) : QDialog(parent) {}
