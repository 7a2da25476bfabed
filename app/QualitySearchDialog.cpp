// SPDX-License-Identifier: GPL-3.0-or-later
#include "QualitySearchDialog.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

// Builds a dialog that collects one of two search goals and shows how the search goes, without
// searching itself. The search button emits SearchBytes or SearchScore depending on the checked
// choice, and the cancel button emits CancelRequested. Whoever handles these signals reports back
// through SetRunning, SetProgress and SetResult.
TQualitySearchDialog::TQualitySearchDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(tr("画質を探す"));
  BytesChoice = new QRadioButton(tr("この大きさに収まる最も高い画質(&B)"));
  BytesChoice->setChecked(true);
  Bytes = new QSpinBox;
  // The upper end is the largest int, which is all a QSpinBox can hold; the signal widens the
  // value to qint64.
  Bytes->setRange(1, 2147483647);
  Bytes->setValue(1000000);
  Bytes->setGroupSeparatorShown(true);
  Bytes->setSuffix(tr(" バイト"));
  ScoreChoice = new QRadioButton(tr("SSIMULACRA 2 がこの値に届く最も低い画質(&S)"));
  Score = new QDoubleSpinBox;
  Score->setRange(-100.0, 100.0);
  Score->setDecimals(1);
  Score->setValue(80.0);
  // Editing a value selects the choice it belongs to. Connected after the initial setValue calls,
  // as Score's 80.0 would otherwise take the selection from BytesChoice.
  connect(Bytes, &QSpinBox::valueChanged, this, [this] { BytesChoice->setChecked(true); });
  connect(Score, &QDoubleSpinBox::valueChanged, this, [this] { ScoreChoice->setChecked(true); });

  auto* choices = new QGridLayout;
  choices->addWidget(BytesChoice, 0, 0);
  choices->addWidget(Bytes, 0, 1);
  choices->addWidget(ScoreChoice, 1, 0);
  choices->addWidget(Score, 1, 1);

  Progress = new QProgressBar;
  Progress->setRange(0, 100);
  Progress->setValue(0);
  Result = new QLabel;
  Result->setWordWrap(true);

  auto* buttons = new QDialogButtonBox;
  SearchButton = buttons->addButton(tr("探す(&F)"), QDialogButtonBox::ActionRole);
  // RejectRole closes nothing by itself: the box's rejected signal is not connected to the dialog.
  CancelButton = buttons->addButton(tr("中止(&A)"), QDialogButtonBox::RejectRole);
  QPushButton* close = buttons->addButton(QDialogButtonBox::Close);
  close->setText(tr("閉じる"));
  SearchButton->setDefault(true);
  connect(SearchButton, &QPushButton::clicked, this, [this] {
    if (BytesChoice->isChecked())
      emit SearchBytes(Bytes->value());
    else
      emit SearchScore(Score->value());
  });
  // Cancel stops the search and leaves the dialog open; Close hides it (the search
  // goes on and still moves the slider).
  connect(CancelButton, &QPushButton::clicked, this, &TQualitySearchDialog::CancelRequested);
  connect(close, &QPushButton::clicked, this, &QDialog::hide);

  // The widgets above were made without a parent; this layout hands them to the dialog, which then
  // owns and deletes them.
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(choices);
  layout->addWidget(Progress);
  layout->addWidget(Result);
  layout->addWidget(buttons);
  SetRunning(false);
}

// Exactly one of the two buttons is enabled at a time. Stopping leaves the bar and the text alone,
// so a result survives whether it is set before or after this call.
void TQualitySearchDialog::SetRunning(bool running) {
  SearchButton->setEnabled(!running);
  CancelButton->setEnabled(running);
  if (running) {
    Progress->setValue(0);
    Result->setText(tr("探しています…"));
  }
}

void TQualitySearchDialog::SetProgress(double fraction) {
  // Rounds to the nearest percent, so 0.456 shows 46; values outside 0 to 1 stop at the ends of
  // the bar.
  Progress->setValue(static_cast<int>(std::lround(std::clamp(fraction, 0.0, 1.0) * 100)));
}

void TQualitySearchDialog::SetResult(const QString& text) { Result->setText(text); }
