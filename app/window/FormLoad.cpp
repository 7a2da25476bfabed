// SPDX-License-Identifier: GPL-3.0-or-later
// Loading a file into the workspace.
#include <algorithm>
#include <optional>
#include <memory>
#include <vector>

#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>

#include "CompareView.h"
#include "Files.h"
#include "Form.h"
#include "EncoderChoices.h"
#include "ImageControl.h"
#include "Intake.h"
#include "PreviewScores.h"
#include "Rbcbutil.h"
#include "ReadPicture.h"
#include "Rsub.h"
#include "SpiSandbox.h"
#include "TempFiles.h"
#include "Ui.h"

// Takes a file through to both panes: a format of nonzero kind is first decoded into a temporary
// bitmap, kind 0 is read directly, then the picture goes to Image1, the encoder and the scores,
// and UpdatePreview fills the right pane. A cancelled or undecodable file returns before either
// pane or the encoder changes. The open dialog and the reload command both end in LoadImageFile.
void TForm1::LoadImageFile(const AnsiString& fileName) {
  const int leftX = ScrollBox1->horizontalScrollBar()->value();
  const int rightX = ScrollBox2->horizontalScrollBar()->value();
  const int leftY = ScrollBox1->verticalScrollBar()->value();
  const int rightY = ScrollBox2->verticalScrollBar()->value();

  // Set before anything can fail, so Reload1Click retries this file even after a load that gave
  // up. PreviewFile and PreviewSourceSize follow only once the encoder holds the picture.
  CurrentFile = fileName;
  SourceSize = FileSizeOf(fileName);

  const uint8_t kind = ClassifyExtension(fileName);
  TTempFile temp;  // the converted bitmap, removed on every way out
  std::string toLoad = fileName;
  std::vector<uint8_t> jpegBytes;
  jpegcodec::Damage damage = jpegcodec::Damage::None;
  std::shared_ptr<const colour::ColourSpace> colour;  // null: sRGB
  QImage alpha;  // the transparency the bitmap file cannot hold
  std::optional<metadata::SourceMetadata> jpegMetadata;  // a JPEG's, read with its picture
  if (kind != 0) {
    PictureFile converted;
    bool decoded = false;
    try {
      decoded = ReadPictureFile(fileName, Spiload, converted);
    } catch (const ESpiCancelled&) {
      return;  // the user stopped waiting: nothing to report, the workspace stays
    }
    if (!decoded) {
      CurrentUi().MessageBox(FillIn(tr("%1 の\nファイル形式に対応できません"), {fileName}));
      return;
    }
    alpha = converted.bitmap.Alpha();
    temp.reset(MakeTempBitmapName());
    converted.bitmap.SaveToFile(temp.path());
    toLoad = temp.path();
    jpegBytes = std::move(converted.jpegBytes);
    damage = converted.jpegDamage;
    jpegMetadata = std::move(converted.metadata);
    // A colour space is kept even for sRGB when it carries a note or its origin is other than
    // untagged; only plain untagged sRGB stays null.
    if (!converted.colour.IsSrgb() || converted.colour.GetNote() != colour::Note::None ||
        converted.colour.GetOrigin() != colour::Origin::Untagged)
      colour = std::make_shared<const colour::ColourSpace>(std::move(converted.colour));
    // The conversion buffer keeps no copy: nothing reads it again, and a
    // 24-megapixel picture held twice is 72 MB for nothing.
  }

  // Reached only after a successful decode, so a cancelled or unreadable file does not become the
  // dialog's proposed name.
  OpenDialogFileName = fileName;

  TPicture picture;
  // Read into a local picture first: an exception here leaves the panes and the encoder with what
  // they had.
  picture.LoadFromFile(toLoad);
  EncoderChoices->SetColourSpace(colour);
  EncoderChoices->SourceLoaded(fileName, alpha, picture, jpegMetadata ? &*jpegMetadata : nullptr);
  // Shown upright as its EXIF says (when the view follows it), stored as it was.
  Compare->SetSourceOrientation(EncoderChoices->SourceOrientation());
  // Image1 comes before both SizeImage calls, here and in PresentPreview, because either pane is
  // sized from Image1's picture.
  Image1->SetPicture(picture);
  SizeImage(Image1);

  Encoder->Assign(picture.Bitmap());
  Encoder->SetCompressionQuality(TrackBar1->value());
  PreviewFile = fileName;
  PreviewSourceSize = SourceSize;
  Scores->NoteSource(picture.Bitmap(), jpegBytes, damage, colour);
  Compare->SetColourSpace(colour);
  // The encoder, the caption's file name and size, and the scores' source must all be set by now:
  // this call encodes, writes the caption and emits PreviewChanged before it returns.
  UpdatePreview();

  SaveDialogFolder = ExtractFilePath(fileName);
  SaveDialogFileName = ExtractBaseName(fileName);
  OpenDialogFolder = SaveDialogFolder;

  ScrollBox1->horizontalScrollBar()->setValue(0);
  ScrollBox1->verticalScrollBar()->setValue(0);
  ScrollBox2->horizontalScrollBar()->setValue(0);
  ScrollBox2->verticalScrollBar()->setValue(0);

  temp.reset();

  // The positions read at the start return, so a reload keeps the view. A scroll bar clamps to its
  // range: 900 becomes 400 if the new picture allows only 400.
  ScrollBox1->horizontalScrollBar()->setValue(leftX);
  ScrollBox2->horizontalScrollBar()->setValue(rightX);
  ScrollBox1->verticalScrollBar()->setValue(leftY);
  ScrollBox2->verticalScrollBar()->setValue(rightY);
}

namespace {
// Every extension the program reads: its own, then those the plug-ins announce.
std::string AllPicturePatterns(const TSpiload& spiload) {
  std::vector<std::string> extensions = {".jpg", ".jpeg", ".jpe", ".png", ".bmp", ".ico"};
  for (const std::string& extension : spiload.AnnouncedExtensions())
    if (std::find(extensions.begin(), extensions.end(), extension) == extensions.end())
      extensions.push_back(extension);
  std::string patterns;
  // The first pattern gets no semicolon: with one plug-in extension ".pi" the result is
  // "*.jpg;*.jpeg;*.jpe;*.png;*.bmp;*.ico;*.pi".
  for (const std::string& extension : extensions) patterns += (patterns.empty() ? "*" : ";*") + extension;
  return patterns;
}
}  // namespace

void TForm1::OpenSpeedButtonClick() {
  FileDialogOptions options;
  options.filter = {
      {FromQ(tr("すべての画像")), AllPicturePatterns(Spiload)},
      {FromQ(tr("すべてのﾌｧｲﾙ (*.jpeg;*.jpg;*.bmp;*.ico;*.emf;*.wmf)")), "*.jpeg;*.jpg;*.bmp;*.ico;*.emf;*.wmf"},
      {"JPEG Image File (*.jpeg)", "*.jpeg"},
      {"JPEG Image File (*.jpg)", "*.jpg"},
      {FromQ(tr("ﾋﾞｯﾄﾏｯﾌﾟ (*.bmp)")), "*.bmp"},
      {FromQ(tr("ｱｲｺﾝ (*.ico)")), "*.ico"},
      {FromQ(tr("ｴﾝﾊﾝｽ ﾒﾀﾌｧｲﾙ (*.emf)")), "*.emf"},
      {FromQ(tr("ﾒﾀﾌｧｲﾙ (*.wmf)")), "*.wmf"},
  };
  options.initialDir = OpenDialogFolder;
  options.fileName = OpenDialogFileName;
  options.mustExist = true;
  std::string chosen;
  if (CurrentUi().OpenFileDialog(this, options, chosen)) LoadImageFile(chosen);
}

void TForm1::Reload1Click() {
  // Does nothing when the file is gone, as after a paste, whose temporary bitmap lasts only as
  // long as Paste1Click.
  if (FileExists(CurrentFile)) LoadImageFile(CurrentFile);
}
