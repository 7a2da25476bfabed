// SPDX-License-Identifier: GPL-3.0-or-later
// The encoder's choices beyond quality: which encoder, the chroma quality, chroma
// subsampling, progressive, optimised Huffman tables, the source's metadata, and the
// background under transparent pixels. Their dialog (判定 menu), their settings section
// [jpeg], the status line's name of the encoder and notice of metadata left out, and
// what a loaded source gives the encoder.
#pragma once

#include <QObject>
#include <QRgb>
#include <memory>
#include <utility>
#include <vector>

#include "Bitmap.h"
#include "ColourSpace.h"
#include "JpegCodec.h"
#include "SourceMetadata.h"
#include "Strings.h"

class QAction;
class QLabel;
class TEncoderDialog;
class TWindowRoles;
class TIniFile;
class TPicture;

struct EncoderSettings {
  enum class Background { AsStored, White, Black, Chosen };

  jpegcodec::Subsampling subsampling = jpegcodec::Subsampling::S420;
  bool progressive = false;
  bool optimize = false;
  bool metadata = false;
  Background background = Background::AsStored;
  QRgb chosenColour = qRgb(255, 255, 255);  // kept while another background is in use
  jpegcodec::Encoder encoder = jpegcodec::Encoder::Standard;
  int chromaOffset = 0;  // chroma quality - luma quality

  // The colour transparent pixels are laid on; false for AsStored.
  bool BackgroundColour(QRgb& colour) const;
  // The encoder's options at this quality, without markers.
  jpegcodec::Options Options(int quality) const;
  bool operator==(const EncoderSettings& other) const;
  bool operator!=(const EncoderSettings& other) const { return !(*this == other); }
};

class TEncoderChoices : public QObject {
  Q_OBJECT
 public:
  // Adds its item to the form's 判定 menu and its notice to the status line.
  explicit TEncoderChoices(TWindowRoles& form);
  ~TEncoderChoices() override;

  const EncoderSettings& Settings() const { return settings_; }
  // Takes new settings: the left pane and the preview follow at once, through the
  // same re-encode as a quality change.
  void SetSettings(const EncoderSettings& settings);

  // A picture was loaded from this file (a temporary bitmap for a pasted one); alpha
  // is its transparency (null when opaque). Reads the file's metadata, and lays the
  // picture on the background when one is chosen. Sets the encoder's options; the
  // caller encodes.
  // known: the source's metadata when the reader has it already; else it is read
  // from the file.
  void SourceLoaded(const AnsiString& fileName, const QImage& alpha, TPicture& picture,
                    const metadata::SourceMetadata* known = nullptr);
  // The loaded source's EXIF orientation (1 when it has none).
  int SourceOrientation() const { return source_.orientation; }
  // The colour space of the next source (null: untagged): the one profile its JPEG
  // carries comes from it (ColourSpace::ProfileToWrite), with or without metadata.
  // Set before SourceLoaded.
  void SetColourSpace(std::shared_ptr<const colour::ColourSpace> space) { colour_ = std::move(space); }

  void Load(const TIniFile& ini);
  // Writes section [jpeg] when a value differs from its default or the section is
  // already in the file.
  void Save(TIniFile& ini) const;

  // Shows the options dialog (made on first use).
  void ShowDialog();
  TEncoderDialog* Dialog() const { return dialog_; }

  QAction* MenuItem = nullptr;
  QLabel* Notice = nullptr;  // in StatusBar1; hidden when nothing was left out
  QLabel* EncoderName = nullptr;  // in StatusBar1: the encoder in use

 private:
  // The encoder's options from the settings and the source's markers.
  void UpdateEncoderOptions();
  void UpdateMarkers();
  void ShowLeftOut();
  void ShowEncoder();

  TWindowRoles& form_;
  EncoderSettings settings_;
  metadata::SourceMetadata source_;
  metadata::EncoderMarkers markers_;
  std::shared_ptr<const colour::ColourSpace> colour_;
  // The loaded picture with its transparency, when it has any: the background is
  // laid under it afresh whenever the choice changes.
  TBitmap transparent_;
  TEncoderDialog* dialog_ = nullptr;  // owned by the form's widget tree
};
