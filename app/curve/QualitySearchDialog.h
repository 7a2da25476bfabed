// SPDX-License-Identifier: GPL-3.0-or-later
// The quality search's dialog: a byte budget or a score target, a progress bar, and
// the answer. The search itself runs in TCurveTools.
#pragma once

#include <QDialog>
#include <QLineEdit>

class QDoubleSpinBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;

// A byte budget as lumesa-cli takes one: "250k", "1.5M", "2Mi", "4096".
class TByteBudgetEdit : public QLineEdit {
 public:
  using QLineEdit::QLineEdit;
  void setValue(qint64 bytes);
  // False for anything lumesa-cli would refuse.
  bool Value(qint64& bytes) const;
  // As a spin box of int gives it (the batch window takes it so): the budget, or the
  // last one set while the text reads as none.
  int value() const;

 private:
  qint64 set_ = 1;
};

class TQualitySearchDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TQualitySearchDialog(QWidget* parent);

  QRadioButton* BytesChoice = nullptr;
  TByteBudgetEdit* Bytes = nullptr;
  QRadioButton* ScoreChoice = nullptr;
  QDoubleSpinBox* Score = nullptr;
  QPushButton* SearchButton = nullptr;
  QPushButton* CancelButton = nullptr;
  QProgressBar* Progress = nullptr;
  QLabel* Result = nullptr;

  void SetRunning(bool running);
  void SetProgress(double fraction);
  void SetResult(const QString& text);

 signals:
  void SearchBytes(qint64 maxBytes);
  void SearchScore(double minScore);
  void CancelRequested();
};
