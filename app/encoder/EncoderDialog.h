// SPDX-License-Identifier: GPL-3.0-or-later
// The encoder options dialog: modeless, every change takes effect at once.
#pragma once

#include <QDialog>

#include "EncoderChoices.h"

class QCheckBox;
class QComboBox;
class QPushButton;
class QSpinBox;

class TEncoderDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TEncoderDialog(QWidget* parent);

  // Shows these settings without raising Changed.
  void Show(const EncoderSettings& settings);
  EncoderSettings Current() const { return settings_; }

  QComboBox* Encoder = nullptr;
  QSpinBox* ChromaOffset = nullptr;
  QComboBox* Subsampling = nullptr;
  QCheckBox* Progressive = nullptr;
  QCheckBox* Optimize = nullptr;
  QCheckBox* Metadata = nullptr;
  QComboBox* Background = nullptr;
  QPushButton* ChooseColour = nullptr;

 signals:
  // The user changed a setting; Current() holds them all.
  void Changed();

 private:
  void Collect();
  void PickColour();
  void UpdateState();

  EncoderSettings settings_;
};
