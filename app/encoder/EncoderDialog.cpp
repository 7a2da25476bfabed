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
#include <QSpinBox>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "JpegOptions.h"
#include "Ui.h"

namespace {
using Background = EncoderSettings::Background;

// Combo box rows, in the order the enum counts.
const Background kBackgrounds[] = {Background::AsStored, Background::White, Background::Black,
                                   Background::Chosen};

// Linear search for the row that holds a value. N is deduced from the array, so the index stays in
// bounds; Background::Black gives 2, and a value that is not in the table falls back to row 0.
template <typename T, size_t N>
int RowOf(const T (&rows)[N], T value) {
  for (size_t i = 0; i < N; ++i) {
    if (rows[i] == value) return static_cast<int>(i);
  }
  return 0;
}

// The combo box is filled from this same table in the same order, so the index found here is also
// the row to select. A value missing from the table selects row 0.
int SubsamplingRow(jpegcodec::Subsampling value) {
  for (size_t i = 0; i < jpegcodec::kSubsamplingCount; ++i) {
    if (jpegcodec::kSubsamplingNames[i].value == value) return static_cast<int>(i);
  }
  return 0;
}

int EncoderRow(jpegcodec::Encoder value) {
  for (size_t i = 0; i < jpegcodec::kEncoderCount; ++i) {
    if (jpegcodec::kEncoderNames[i].value == value) return static_cast<int>(i);
  }
  return 0;
}

QIcon Swatch(QRgb colour) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::darkGray);  // a frame, so that white shows on a light button
  QPainter painter(&pixmap);
  // One pixel stays free on each side: 1 + 14 + 1 = 16.
  painter.fillRect(1, 1, 14, 14, QColor(colour));
  // Painting has to end before the pixmap is copied into the icon.
  painter.end();
  return QIcon(pixmap);
}
}  // namespace

TEncoderDialog::TEncoderDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(tr("エンコーダーの設定"));

  Encoder = new QComboBox(this);
  // Rows go in by table order, because EncoderRow and Collect use the row number as the table
  // index.
  for (const jpegcodec::EncoderName& row : jpegcodec::kEncoderNames) Encoder->addItem(tr(row.shown));
  Encoder->setToolTip(tr("コンパクトは同じ見た目をより少ないバイト数で書きます（どのデコーダーでも読める JPEG です）"));
  ChromaOffset = new QSpinBox(this);
  ChromaOffset->setRange(jpegcodec::kMinChromaOffset, jpegcodec::kMaxChromaOffset);
  ChromaOffset->setToolTip(tr("色差の画質を輝度の画質からいくつ上下させるか（0 で同じ、1〜100 に収めます）"));
  Subsampling = new QComboBox(this);
  for (const jpegcodec::SubsamplingName& row : jpegcodec::kSubsamplingNames) Subsampling->addItem(tr(row.shown));
  Progressive = new QCheckBox(tr(jpegcodec::kProgressiveChoice.shown), this);
  Optimize = new QCheckBox(tr(jpegcodec::kOptimizeChoice.shown), this);
  Metadata = new QCheckBox(tr(jpegcodec::kMetadataChoice.shown), this);
  Metadata->setToolTip(tr("切っていても、画像の向きと sRGB 以外の ICC プロファイルは引き継ぎます"));
  Background = new QComboBox(this);
  // These texts must keep the order of kBackgrounds, which turns the row back into a value.
  Background->addItems({tr("保存された色のまま（標準）"), tr("白"), tr("黒"), tr("指定した色")});
  ChooseColour = new QPushButton(tr("色を選ぶ(&L)..."), this);
  ChooseColour->setAutoDefault(false);  // Enter closes the dialog rather than opening another

  auto* backgroundRow = new QHBoxLayout;
  backgroundRow->addWidget(Background, 1);
  backgroundRow->addWidget(ChooseColour);
  auto* form = new QFormLayout;
  form->addRow(tr(jpegcodec::kEncoderChoice.shown), Encoder);
  form->addRow(tr(jpegcodec::kChromaOffsetChoice.shown), ChromaOffset);
  form->addRow(tr(jpegcodec::kSubsamplingChoice.shown), Subsampling);
  form->addRow(QString(), Progressive);
  form->addRow(QString(), Optimize);
  form->addRow(QString(), Metadata);
  auto* backgroundLabel = new QLabel(tr("透明な部分の背景(&B)"), this);
  // The field of this row is a layout, for which the form sets no buddy, so Alt+B needs this to
  // reach the combo box.
  backgroundLabel->setBuddy(Background);
  form->addRow(backgroundLabel, backgroundRow);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  buttons->button(QDialogButtonBox::Close)->setText(tr("閉じる"));
  buttons->button(QDialogButtonBox::Close)->setDefault(true);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);

  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
  // Connected only now: adding the first item to a combo box already changes its index, and
  // Collect would then read controls not yet made.
  connect(Encoder, &QComboBox::currentIndexChanged, this, &TEncoderDialog::Collect);
  connect(ChromaOffset, &QSpinBox::valueChanged, this, &TEncoderDialog::Collect);
  connect(Subsampling, &QComboBox::currentIndexChanged, this, &TEncoderDialog::Collect);
  connect(Background, &QComboBox::currentIndexChanged, this, &TEncoderDialog::Collect);
  for (QCheckBox* box : {Progressive, Metadata}) connect(box, &QCheckBox::toggled, this, &TEncoderDialog::Collect);
  // Only the standard encoder lets the user choose; the box is fixed on for compact.
  connect(Optimize, &QCheckBox::toggled, this, [this](bool on) {
    // The choice is stored here because Collect leaves this box out: its tick may be forced on.
    settings_.optimize = on;
    Collect();
  });
  connect(ChooseColour, &QPushButton::clicked, this, &TEncoderDialog::PickColour);
  Show(settings_);
}

void TEncoderDialog::Show(const EncoderSettings& settings) {
  settings_ = settings;
  // Without the blockers the first control to change would run Collect, which would overwrite
  // settings_ from controls still holding old values and raise Changed. Optimize is missing here
  // because UpdateState sets it under its own blocker.
  const QSignalBlocker a(Subsampling), b(Progressive), d(Metadata), e(Background), f(Encoder), g(ChromaOffset);
  Encoder->setCurrentIndex(EncoderRow(settings.encoder));
  ChromaOffset->setValue(settings.chromaOffset);
  Subsampling->setCurrentIndex(SubsamplingRow(settings.subsampling));
  Progressive->setChecked(settings.progressive);
  Metadata->setChecked(settings.metadata);
  Background->setCurrentIndex(RowOf(kBackgrounds, settings.background));
  UpdateState();
}

// Rereads the controls into settings_, except optimize and chosenColour, which their own handlers
// store beforehand. Changed comes last, so a listener calling Current() gets the complete
// settings.
void TEncoderDialog::Collect() {
  // An empty selection has index -1, which is read as row 0.
  settings_.encoder = jpegcodec::kEncoderNames[std::max(0, Encoder->currentIndex())].value;
  settings_.chromaOffset = ChromaOffset->value();
  settings_.subsampling = jpegcodec::kSubsamplingNames[std::max(0, Subsampling->currentIndex())].value;
  settings_.progressive = Progressive->isChecked();
  settings_.metadata = Metadata->isChecked();
  settings_.background = kBackgrounds[std::max(0, Background->currentIndex())];
  UpdateState();
  emit Changed();
}

void TEncoderDialog::PickColour() {
  QColorDialog chooser(QColor(settings_.chosenColour), this);
  chooser.setWindowTitle(tr("背景の色"));
  if (CurrentUi().RunModal(chooser) != QDialog::Accepted) return;
  settings_.chosenColour = chooser.currentColor().rgb();
  {
    // Silenced so that one pick raises Changed once. The Collect below is still needed: if the row
    // was already Chosen, the index does not change and no signal would report the new colour.
    const QSignalBlocker quiet(Background);
    Background->setCurrentIndex(RowOf(kBackgrounds, Background::Chosen));
  }
  Collect();
}

void TEncoderDialog::UpdateState() {
  // The compact encoder always optimises its tables, and so does a progressive JPEG;
  // the user's own choice for the standard encoder is kept for when it comes back.
  const bool compact = settings_.encoder == jpegcodec::Encoder::Compact;
  {
    // A forced tick must not reach the toggled handler, which would store it as the user's choice.
    // With optimize false, switching to compact ticks the box while settings_.optimize stays
    // false, so switching back unticks it.
    const QSignalBlocker quiet(Optimize);
    Optimize->setChecked(compact || settings_.optimize);
  }
  Optimize->setEnabled(!compact && !settings_.progressive);
  Optimize->setToolTip(compact                  ? tr("コンパクトでは常に最適化されます")
                       : settings_.progressive ? tr("プログレッシブでは常に最適化されます")
                                               : QString());
  ChooseColour->setIcon(Swatch(settings_.chosenColour));
}
