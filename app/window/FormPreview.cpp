// SPDX-License-Identifier: GPL-3.0-or-later
// The JPEG preview of the right pane and the report in the caption.
#include <cerrno>

#include <QAction>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>

#include "Exceptions.h"
#include "Files.h"
#include "Form.h"
#include "ImageControl.h"
#include "Intake.h"
#include "TempFiles.h"
#include "ViewportPreview.h"

bool TForm1::PreviewExists() const { return Image2->Picture().IsJpeg(); }

void TForm1::UpdatePreview() {
  ViewportPreview->Cancel();  // this preview replaces whatever the slider left pending
  // The shown preview's followers stop their work for it (its scores would share the
  // cores with this encode); they resume for it if this preview fails.
  emit PreviewReplacing(true);
  try {
    MakePreview();
  } catch (...) {
    emit PreviewReplacing(false);
    throw;
  }
}

void TForm1::MakePreview() {
  std::string tempJpeg;
  for (int attempt = 0; attempt < 65536 && tempJpeg.empty(); ++attempt) {
    std::string candidate = TmpNam() + ".jpg";
    if (CreateExclusive(candidate)) tempJpeg = candidate;
    else if (errno != EEXIST) throw EFCreateError(candidate);
  }
  if (tempJpeg.empty()) throw EFCreateError(TempFolder());
  const TTempFile remove(tempJpeg);

  Encoder->SaveToFile(tempJpeg);

  TPicture preview;
  preview.LoadFromFile(tempJpeg);
  PresentPreview(preview, FileSizeOf(tempJpeg));
}

// Every whole preview comes here: the file's road above, the slider's in-memory one
// (ViewportPreview.cpp) and a JPEG opened into the right pane (CompareView.cpp).
void TForm1::PresentPreview(const TPicture& preview, int64_t jpegSize) {
  Image2->SetPicture(preview);
  SizeImage(Image2);
  setWindowTitle(QString::fromStdString(CaptionFileName(PreviewFile) + " / " + MakeReport(PreviewSourceSize, jpegSize)));
  emit PreviewChanged();
}

void TForm1::OnPreviewChanged(QObject* context, std::function<void()> changed) {
  connect(this, &TForm1::PreviewChanged, context, std::move(changed));
}

void TForm1::OnPreviewReplacing(QObject* context, std::function<void(bool)> replacing) {
  connect(this, &TForm1::PreviewReplacing, context, std::move(replacing));
}

void TForm1::OnQualitySet(QObject* context, std::function<void()> set) {
  connect(this, &TForm1::QualitySet, context, std::move(set));
}

void TForm1::TrackBar1Change() {
  Label2->setText(QString::number(TrackBar1->value()));
  emit QualitySet();
  // The user's hand on the slider gets the visible part at once; every other change
  // (the program's, the menu's) is whole when this returns.
  const bool byHand = ViewportPreview->TakeSliderAction();
  if (!PreviewExists()) return;
  Encoder->Assign(Image1->Picture().Bitmap());
  Encoder->SetCompressionQuality(TrackBar1->value());
  if (byHand)
    ViewportPreview->Follow();
  else
    UpdatePreview();
}

void TForm1::Quality100Click(QAction* sender) {
  static const int kQualities[10] = {100, 90, 80, 70, 60, 50, 40, 30, 20, 10};
  for (int i = 0; i < 10; ++i) {
    if (Quality[i] != sender) continue;
    {
      const QSignalBlocker quiet(TrackBar1);  // a position set by the program raises no event
      TrackBar1->setValue(kQualities[i]);
    }
    TrackBar1Change();
    return;
  }
}
