// SPDX-License-Identifier: GPL-3.0-or-later
// The quality search's dialog: a byte budget or a score target, a progress bar, and
// the answer. The search itself runs in TCurveTools.
#pragma once

#include <QDialog>

class QDoubleSpinBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;

class TQualitySearchDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TQualitySearchDialog(QWidget* parent);

  QRadioButton* BytesChoice = nullptr;
  QSpinBox* Bytes = nullptr;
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
