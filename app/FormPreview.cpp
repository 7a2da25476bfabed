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

// Encodes the left picture at the slider's quality and shows the result on the right, by way of a
// temporary file. A quality menu item sets the slider and calls TrackBar1Change, which loads
// Encoder; UpdatePreview then saves, reloads and measures the file. The slider re-encodes only
// once a preview exists.
bool TForm1::PreviewExists() const { return Image2->Picture().IsJpeg(); }

void TForm1::UpdatePreview() {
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
  const int64_t jpegSize = FileSizeOf(tempJpeg);
  Image2->SetPicture(preview);
  SizeImage(Image2);

  setWindowTitle(
      QString::fromStdString(CaptionFileName(PreviewFile) + " / " + MakeReport(PreviewSourceSize, jpegSize)));
  emit PreviewChanged();
}

void TForm1::TrackBar1Change() {
  Label2->setText(QString::number(TrackBar1->value()));
  if (!PreviewExists()) return;
  // Starts from the left picture each time, so losses do not add up from one quality to the next.
  Encoder->Assign(Image1->Picture().Bitmap());
  Encoder->SetCompressionQuality(TrackBar1->value());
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
