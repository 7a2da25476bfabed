// SPDX-License-Identifier: GPL-3.0-or-later
#include "EncoderDialog.h"

#include <algorithm>

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "JpegOptions.h"
#include "Ui.h"

namespace {
using Background = EncoderSettings::Background;

// Combo box rows, in the order the enum counts.
const Background kBackgrounds[] = {Background::AsStored, Background::White, Background::Black,
                                   Background::Chosen};

// Edits the EncoderSettings held in settings_. Show copies settings in and sets the widgets with
// their signals blocked; a change by the user runs Collect, which reads the widgets back, updates
// the dependent controls and emits Changed. The chosen colour lives only in settings_, so
// PickColour writes it there before calling Collect. Combo box rows stand for positions in a
// table, and a value missing from its table falls back to row 0.
template <typename T, size_t N>
int RowOf(const T (&rows)[N], T value) {
  for (size_t i = 0; i < N; ++i) {
    if (rows[i] == value) return static_cast<int>(i);
  }
  return 0;
}

// The combo box is filled from this same table in the same order, so the index found is also the
// row.
int SubsamplingRow(jpegcodec::Subsampling value) {
  for (size_t i = 0; i < jpegcodec::kSubsamplingCount; ++i) {
    if (jpegcodec::kSubsamplingNames[i].value == value) return static_cast<int>(i);
  }
  return 0;
}

QIcon Swatch(QRgb colour) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::darkGray);  // a frame, so that white shows on a light button
  QPainter painter(&pixmap);
  // Fills all but a one-pixel border, which stays dark grey.
  painter.fillRect(1, 1, 14, 14, QColor(colour));
  painter.end();
  return QIcon(pixmap);
}
}  // namespace

TEncoderDialog::TEncoderDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(tr("エンコーダーの設定"));

  Subsampling = new QComboBox(this);
  for (const jpegcodec::SubsamplingName& row : jpegcodec::kSubsamplingNames) Subsampling->addItem(tr(row.shown));
  Progressive = new QCheckBox(tr(jpegcodec::kProgressiveChoice.shown), this);
  Optimize = new QCheckBox(tr(jpegcodec::kOptimizeChoice.shown), this);
  Metadata = new QCheckBox(tr(jpegcodec::kMetadataChoice.shown), this);
  Metadata->setToolTip(tr("切っていても、画像の向きと sRGB 以外の ICC プロファイルは引き継ぎます"));
  Background = new QComboBox(this);
  Background->addItems({tr("保存された色のまま（標準）"), tr("白"), tr("黒"), tr("指定した色")});
  ChooseColour = new QPushButton(tr("色を選ぶ(&L)..."), this);
  ChooseColour->setAutoDefault(false);  // Enter closes the dialog rather than opening another

  auto* backgroundRow = new QHBoxLayout;
  backgroundRow->addWidget(Background, 1);
  backgroundRow->addWidget(ChooseColour);
  auto* form = new QFormLayout;
  form->addRow(tr(jpegcodec::kSubsamplingChoice.shown), Subsampling);
  form->addRow(QString(), Progressive);
  form->addRow(QString(), Optimize);
  form->addRow(QString(), Metadata);
  auto* backgroundLabel = new QLabel(tr("透明な部分の背景(&B)"), this);
  backgroundLabel->setBuddy(Background);
  form->addRow(backgroundLabel, backgroundRow);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  buttons->button(QDialogButtonBox::Close)->setText(tr("閉じる"));
  buttons->button(QDialogButtonBox::Close)->setDefault(true);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);

  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
  // Connected after the rows are added, because the first row moves the index from -1 to 0 and
  // would run Collect before the dialog is ready.
  connect(Subsampling, &QComboBox::currentIndexChanged, this, &TEncoderDialog::Collect);
  connect(Background, &QComboBox::currentIndexChanged, this, &TEncoderDialog::Collect);
  for (QCheckBox* box : {Progressive, Optimize, Metadata})
    connect(box, &QCheckBox::toggled, this, &TEncoderDialog::Collect);
  connect(ChooseColour, &QPushButton::clicked, this, &TEncoderDialog::PickColour);
  Show(settings_);
}

void TEncoderDialog::Show(const EncoderSettings& settings) {
  settings_ = settings;
  // Without the blockers the first widget to change would run Collect, which would overwrite
  // settings_ with a mix of new and old values and emit Changed for a change the user did not
  // make.
  const QSignalBlocker a(Subsampling), b(Progressive), c(Optimize), d(Metadata), e(Background);
  Subsampling->setCurrentIndex(SubsamplingRow(settings.subsampling));
  Progressive->setChecked(settings.progressive);
  Optimize->setChecked(settings.optimize);
  Metadata->setChecked(settings.metadata);
  Background->setCurrentIndex(RowOf(kBackgrounds, settings.background));
  UpdateState();
}

// Reads every widget whichever one changed. chosenColour is left alone, as no widget here holds
// it.
void TEncoderDialog::Collect() {
  // currentIndex is -1 when nothing is selected; max turns that into row 0 and keeps the table
  // index valid.
  settings_.subsampling = jpegcodec::kSubsamplingNames[std::max(0, Subsampling->currentIndex())].value;
  settings_.progressive = Progressive->isChecked();
  settings_.optimize = Optimize->isChecked();
  settings_.metadata = Metadata->isChecked();
  settings_.background = kBackgrounds[std::max(0, Background->currentIndex())];
  UpdateState();
  emit Changed();
}

void TEncoderDialog::PickColour() {
  QColorDialog chooser(QColor(settings_.chosenColour), this);
  chooser.setWindowTitle(tr("背景の色"));
  // Cancelling returns before settings_ is touched, so neither the colour nor the background row
  // changes.
  if (CurrentUi().RunModal(chooser) != QDialog::Accepted) return;
  settings_.chosenColour = chooser.currentColor().rgb();
  {
    // Setting the row emits a signal only if the row differs. Blocking it and calling Collect
    // below gives exactly one Changed, also when the chosen-colour row was already selected and
    // only the colour is new.
    const QSignalBlocker quiet(Background);
    Background->setCurrentIndex(RowOf(kBackgrounds, Background::Chosen));
  }
  Collect();
}

// Disabling the Optimize box leaves its tick as it was, so the user's choice is still there when
// Progressive is switched off.
void TEncoderDialog::UpdateState() {
  // A progressive JPEG always has optimised tables.
  Optimize->setEnabled(!settings_.progressive);
  Optimize->setToolTip(settings_.progressive ? tr("プログレッシブでは常に最適化されます") : QString());
  ChooseColour->setIcon(Swatch(settings_.chosenColour));
}
