// SPDX-License-Identifier: GPL-3.0-or-later
// ﾌｧｲﾙ → フォルダーに適用: the batch window, fed with the window's choices.
#include <QAction>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMessageBox>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>

#include "BatchWindow.h"
#include "CurveTools.h"
#include "EncoderChoices.h"
#include "Form.h"
#include "QualitySearchDialog.h"
#include "Ui.h"

// Keeps one batch window for the life of the main window and links the two both ways. The batch
// window asks for the encoder options through a callback, so it gets those in force at that
// moment, and its request to open a source returns through OpenAtQuality. Batch1Click uses
// BatchWindow unchecked, so BuildBatch must have run; BatchMayEnd also copes with a null one.
void TForm1::BuildBatch() {
  BatchWindow = new TBatchWindow(this);
  BatchWindow->FollowEncoder([this] { return EncoderChoices->Settings(); });
  connect(BatchWindow, &TBatchWindow::OpenRequested, this, [this](const QString& path, int quality) {
    HandleEvent([&] { OpenAtQuality(QFile::encodeName(path).toStdString(), quality); });
  });
}

void TForm1::Batch1Click() {
  BatchWindow->TakeChoices(TrackBar1->value());
  // A search just made in the window offers its budget and its score too.
  if (const TQualitySearchDialog* search = CurveTools ? CurveTools->Dialog() : nullptr) {
    if (!BatchWindow->Running()) {
      // Both boxes are filled without their signals, and a running batch's are left alone.
      const QSignalBlocker quietBytes(BatchWindow->MaxBytes), quietScore(BatchWindow->MinScore);
      BatchWindow->MaxBytes->setValue(search->Bytes->value());
      BatchWindow->MinScore->setValue(search->Score->value());
    }
  }
  BatchWindow->show();
  BatchWindow->raise();
  BatchWindow->activateWindow();
}

void TForm1::OpenAtQuality(const AnsiString& fileName, int quality) {
  {
    const QSignalBlocker quiet(TrackBar1);  // the load encodes at the new quality once
    TrackBar1->setValue(quality);
  }
  // The blocked signal skips TrackBar1Change, so the label is set here, from the slider because it
  // clamps the value to its range.
  Label2->setText(QString::number(TrackBar1->value()));
  LoadImageFile(fileName);
  raise();
  activateWindow();
}

bool TForm1::BatchMayEnd() {
  if (!BatchWindow || !BatchWindow->Running()) return true;
  QMessageBox question(QMessageBox::Question, "lumesa", tr("フォルダーへの適用が終わっていません。中止して閉じますか?"),
                       QMessageBox::Yes | QMessageBox::No, this);
  question.setDefaultButton(QMessageBox::No);
  if (CurrentUi().RunModal(question) != QMessageBox::Yes) return false;
  // The batch has stopped before the caller goes on closing.
  BatchWindow->CancelAndWait();
  return true;
}
