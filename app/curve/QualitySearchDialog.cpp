// SPDX-License-Identifier: GPL-3.0-or-later
#include "QualitySearchDialog.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>

#include "Amounts.h"

// Offers a byte budget or a score target and emits the matching search signal; progress and the
// answer come back through SetProgress and SetResult. The budget field holds free text that is
// parsed anew at each read, with set_ keeping the last number given by code as a fallback.
// SetRunning decides which of the search and cancel buttons can be pressed.
void TByteBudgetEdit::setValue(qint64 bytes) {
  set_ = bytes;
  setText(QString::number(bytes));
}

// Value leaves bytes untouched when the text does not parse, so set_ stands in. The clamp keeps
// the narrowing to int in range: 3000000000 comes out as 2147483647.
int TByteBudgetEdit::value() const {
  qint64 bytes = set_;
  Value(bytes);
  return int(std::clamp<qint64>(bytes, 1, std::numeric_limits<int>::max()));
}

bool TByteBudgetEdit::Value(qint64& bytes) const {
  int64_t parsed = 0;
  if (!batch::ParseByteCount(text().trimmed().toStdString(), parsed)) return false;
  bytes = parsed;
  return true;
}

TQualitySearchDialog::TQualitySearchDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(tr("画質を探す"));
  BytesChoice = new QRadioButton(tr("この大きさに収まる最も高い画質(&B)"));
  BytesChoice->setChecked(true);
  Bytes = new TByteBudgetEdit;
  Bytes->setValue(1000000);
  Bytes->setToolTip(tr("バイト数。k (1000)、M (1000000)、Ki (1024)、Mi (1048576) を付けられ、小数も書けます (例: 250k、1.5M)。"));
  ScoreChoice = new QRadioButton(tr("SSIMULACRA 2 がこの値に届く最も低い画質(&S)"));
  Score = new QDoubleSpinBox;
  Score->setRange(-100.0, 100.0);
  Score->setDecimals(1);
  Score->setValue(80.0);
  // textEdited fires for the user's typing but not for setText, so a budget set by code leaves the
  // choice alone.
  connect(Bytes, &QLineEdit::textEdited, this, [this] { BytesChoice->setChecked(true); });
  // valueChanged fires for changes made by code too; connecting after setValue(80.0) keeps
  // BytesChoice checked at the start.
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
  CancelButton = buttons->addButton(tr("中止(&A)"), QDialogButtonBox::RejectRole);
  QPushButton* close = buttons->addButton(QDialogButtonBox::Close);
  close->setText(tr("閉じる"));
  SearchButton->setDefault(true);
  connect(SearchButton, &QPushButton::clicked, this, [this] {
    qint64 bytes = 0;
    // Unreadable text ends in a message and emits no signal, so no search starts.
    if (BytesChoice->isChecked() && !Bytes->Value(bytes))
      SetResult(tr("「%1」は大きさとして読めません。250k、1.5M、2Mi、4096 のように書いてください。").arg(Bytes->text()));
    else if (BytesChoice->isChecked())
      emit SearchBytes(bytes);
    else
      emit SearchScore(Score->value());
  });
  // Cancel stops the search and leaves the dialog open; Close hides it (the search
  // goes on and still moves the slider).
  connect(CancelButton, &QPushButton::clicked, this, &TQualitySearchDialog::CancelRequested);
  connect(close, &QPushButton::clicked, this, &QDialog::hide);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(choices);
  layout->addWidget(Progress);
  layout->addWidget(Result);
  layout->addWidget(buttons);
  SetRunning(false);
}

// Starting overwrites the result text, so an answer must be set after SetRunning(true). Stopping
// touches only the buttons, which leaves the bar and the answer readable.
void TQualitySearchDialog::SetRunning(bool running) {
  SearchButton->setEnabled(!running);
  CancelButton->setEnabled(running);
  if (running) {
    Progress->setValue(0);
    Result->setText(tr("探しています…"));
  }
}

// The fraction is clamped, then rounded to whole percent: 0.426 shows as 43, 1.2 as 100.
void TQualitySearchDialog::SetProgress(double fraction) {
  Progress->setValue(static_cast<int>(std::lround(std::clamp(fraction, 0.0, 1.0) * 100)));
}

void TQualitySearchDialog::SetResult(const QString& text) { Result->setText(text); }
