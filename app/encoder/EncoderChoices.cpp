// SPDX-License-Identifier: GPL-3.0-or-later
#include "EncoderChoices.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QStatusBar>

#include "EncoderDialog.h"
#include "Form.h"
#include "ImageControl.h"
#include "IniFile.h"
#include "JpegOptions.h"
#include "Picture.h"
#include "StatusLabel.h"
#include "Ui.h"

namespace {
// Keeps the JPEG encoder settings and carries each change on to the encoder's options, the
// metadata markers, the left pane's picture and the status line. Load and SetSettings replace the
// settings, while SourceLoaded replaces the source's metadata and transparency. Where markers are
// rebuilt, that happens before UpdateEncoderOptions, which copies them into the options it hands
// to the encoder. Load and Save translate between settings and file text through small name
// tables.
const char kSection[] = "jpeg";

using Background = EncoderSettings::Background;

// One row pairs the text in the settings file with an enum value held as int, so that ValueOf and
// NameOf need not know the enum.
struct Named {
  const char* name;
  int value;
};
// The first row is the fallback of both lookups, so missing or unknown text reads as AsStored.
// Moving another row to the top would change that default.
const Named kBackgroundNames[] = {{"none", static_cast<int>(Background::AsStored)},
                                  {"white", static_cast<int>(Background::White)},
                                  {"black", static_cast<int>(Background::Black)},
                                  {"colour", static_cast<int>(Background::Chosen)}};

// The value of a name (case ignored), or the first row's for anything else.
template <size_t N>
int ValueOf(const Named (&rows)[N], const std::string& name) {
  for (const Named& row : rows) {
    if (QString::fromStdString(name).compare(row.name, Qt::CaseInsensitive) == 0) return row.value;
  }
  return rows[0].value;
}
// The reverse of ValueOf; a value found in no row gives the first row's name, so the result is
// never null.
template <size_t N>
const char* NameOf(const Named (&rows)[N], int value) {
  for (const Named& row : rows) {
    if (row.value == value) return row.name;
  }
  return rows[0].name;
}

// "#rrggbb"; false for anything else.
bool ParseColour(const std::string& text, QRgb& colour) {
  // The length is tested first, so text[0] is not reached for an empty string.
  if (text.size() != 7 || text[0] != '#') return false;
  bool ok = false;
  const uint value = QString::fromStdString(text.substr(1)).toUInt(&ok, 16);
  if (!ok) return false;
  // Red sits in the highest byte: "#ff8000" parses to 0xff8000 and gives 255, 128, 0. The colour
  // is written only here, so a failed parse leaves the caller's value as it was.
  colour = qRgb((value >> 16) & 255, (value >> 8) & 255, value & 255);
  return true;
}

// HexRgb leaves the alpha out, which gives the seven characters ParseColour expects.
std::string ColourText(QRgb colour) { return QColor(colour).name(QColor::HexRgb).toStdString(); }

// The subsampling a settings value names (case ignored); the default for anything else.
jpegcodec::Subsampling SubsamplingOf(const std::string& value) {
  for (const jpegcodec::SubsamplingName& row : jpegcodec::kSubsamplingNames) {
    if (QString::fromStdString(value).compare(row.setting, Qt::CaseInsensitive) == 0) return row.value;
  }
  return jpegcodec::kSubsamplingNames[0].value;
}

// The encoder a settings value names (case ignored); the default for anything else.
jpegcodec::Encoder EncoderOf(const std::string& value) {
  for (const jpegcodec::EncoderName& row : jpegcodec::kEncoderNames) {
    if (QString::fromStdString(value).compare(row.setting, Qt::CaseInsensitive) == 0) return row.value;
  }
  return jpegcodec::kEncoderNames[0].value;
}

// A chroma offset read from the file; the default for one out of range.
int ChromaOffsetOf(int value) {
  return value >= jpegcodec::kMinChromaOffset && value <= jpegcodec::kMaxChromaOffset ? value : 0;
}
}  // namespace

// For AsStored the result is false and colour stays unwritten, so callers must test the result
// before reading it.
bool EncoderSettings::BackgroundColour(QRgb& colour) const {
  switch (background) {
    case Background::White:
      colour = qRgb(255, 255, 255);
      return true;
    case Background::Black:
      colour = qRgb(0, 0, 0);
      return true;
    case Background::Chosen:
      colour = chosenColour;
      return true;
    case Background::AsStored:
      break;
  }
  return false;
}

// SetSettings uses this to decide whether the dialog needs refreshing, and Save to recognise
// untouched defaults. A new setting must be compared here too, or both would overlook it.
bool EncoderSettings::operator==(const EncoderSettings& o) const {
  return subsampling == o.subsampling && progressive == o.progressive && optimize == o.optimize &&
         metadata == o.metadata && background == o.background && chosenColour == o.chosenColour &&
         encoder == o.encoder && chromaOffset == o.chromaOffset;
}

TEncoderChoices::TEncoderChoices(TWindowRoles& form) : form_(form) {
  MenuItem = form.JudgeMenu()->addAction(tr("エンコーダーの設定(&E)..."));
  connect(MenuItem, &QAction::triggered, this, [this] { HandleEvent([this] { ShowDialog(); }); });
  Notice = new TStatusLabel(form.StatusLine());
  Notice->hide();
  form.AddToStatusLine(Notice, TStatusPlace::Left);
  EncoderName = new TStatusLabel(form.StatusLine());
  EncoderName->setObjectName("EncoderLabel");
  // With the Minimum policy the size hint is the least width, so the layout does not squeeze the
  // label below its text.
  EncoderName->setSizePolicy(QSizePolicy::Minimum, EncoderName->sizePolicy().verticalPolicy());
  form.AddToStatusLine(EncoderName, TStatusPlace::Right);
  ShowEncoder();
}

TEncoderChoices::~TEncoderChoices() = default;

// The dialog is built on first use and kept for later calls. Its Changed signal leads to
// SetSettings, and it is given the present settings each time before it appears.
void TEncoderChoices::ShowDialog() {
  if (!dialog_) {
    dialog_ = new TEncoderDialog(form_.Window());
    connect(dialog_, &TEncoderDialog::Changed, this,
            [this] { HandleEvent([this] { SetSettings(dialog_->Current()); }); });
  }
  dialog_->Show(settings_);
  dialog_->show();
  dialog_->raise();
  dialog_->activateWindow();
}

void TEncoderChoices::SetSettings(const EncoderSettings& settings) {
  // The old settings are copied before being overwritten, since the steps below act only on what
  // differs.
  const EncoderSettings before = settings_;
  settings_ = settings;
  // A change that came from the dialog already equals its Current(), so it is not shown back to
  // it; only a change from elsewhere refreshes the dialog.
  if (dialog_ && dialog_->Current() != settings_) dialog_->Show(settings_);
  if (settings_.metadata != before.metadata) UpdateMarkers();
  UpdateEncoderOptions();
  // The alpha is null unless SourceLoaded kept one, and without it a background has nothing to
  // show through.
  if (!transparent_.Alpha().isNull()) {
    QRgb colour, previous;
    const bool laid = settings_.BackgroundColour(colour), wasLaid = before.BackgroundColour(previous);
    // The resulting colours are compared, not the choices: going from White to a chosen #ffffff
    // redraws nothing, nor does a new chosen colour while Black is selected. Both colours are
    // filled in whenever they are compared.
    if (laid != wasLaid || (laid && colour != previous)) {
      TPicture picture;
      // With no background laid, the picture is made from the stored image alone, without its
      // alpha.
      picture.Assign(laid ? transparent_.OverBackground(colour) : TBitmap(transparent_.Image()));
      form_.OriginalPane()->SetPicture(picture);
    }
  }
  // The same way as a new quality: the encoder takes the left pane's picture.
  form_.QualityChanged();
}

// Takes in a newly loaded source. The caller's picture is changed in place when a background
// applies, while transparent_ keeps the original pixels so that SetSettings can lay another colour
// later.
void TEncoderChoices::SourceLoaded(const AnsiString& fileName, const QImage& alpha, TPicture& picture,
                                   const metadata::SourceMetadata* known) {
  // Reset first, so that a source without usable alpha does not inherit the previous one's.
  transparent_ = TBitmap();
  const TBitmap loaded = picture.Bitmap();
  // The alpha is used only if it matches the picture's size and the pixels are 24-bit BGR;
  // otherwise the picture stays as loaded.
  if (!alpha.isNull() && alpha.size() == QSize(loaded.Width(), loaded.Height()) &&
      loaded.Image().format() == QImage::Format_BGR888) {
    transparent_ = TBitmap(loaded.Image(), alpha);
    QRgb colour;
    if (settings_.BackgroundColour(colour)) picture.Assign(transparent_.OverBackground(colour));
  }
  // Metadata the caller already has spares reading the file again.
  source_ = known ? *known : metadata::ReadSourceMetadata(fileName);
  UpdateMarkers();
  UpdateEncoderOptions();
}

// Rebuilds markers_ from the source's metadata, the metadata setting and the colour profile;
// without colour_ an empty profile is passed. The encoder sees the result only after
// UpdateEncoderOptions, which each caller here runs afterwards.
void TEncoderChoices::UpdateMarkers() {
  markers_ = metadata::WithColourProfile(metadata::MakeMarkers(source_, settings_.metadata),
                                        colour_ ? colour_->ProfileToWrite(settings_.metadata) : std::vector<uint8_t>());
  ShowLeftOut();
}

// Quality is a parameter because it is not one of these settings. Markers are not filled in here;
// UpdateEncoderOptions adds them.
jpegcodec::Options EncoderSettings::Options(int quality) const {
  jpegcodec::Options options;
  options.quality = quality;
  options.subsampling = subsampling;
  options.progressive = progressive;
  options.optimize = optimize;
  options.encoder = encoder;
  options.chromaOffset = chromaOffset;
  return options;
}

// The quality is read from the encoder and handed back with the new options, so changing a setting
// does not alter it.
void TEncoderChoices::UpdateEncoderOptions() {
  jpegcodec::Options options = settings_.Options(form_.JpegEncoder().CompressionQuality());
  options.markers = markers_.markers;
  form_.JpegEncoder().SetOptions(options);
  ShowEncoder();
}

void TEncoderChoices::ShowEncoder() {
  // The names live in the dialog's context, beside the choice that shows them.
  const QString name = QCoreApplication::translate("TEncoderDialog", jpegcodec::NamesOf(settings_.encoder).shown);
  QString text = tr("エンコーダー: %1").arg(name);
  // A zero offset is not mentioned. A positive one gets an explicit plus, a negative one brings
  // its own sign: 2 shows as +2, -3 as -3.
  if (settings_.chromaOffset != 0)
    text += tr("（色差 %1%2）").arg(settings_.chromaOffset > 0 ? "+" : "").arg(settings_.chromaOffset);
  EncoderName->setText(text);
}

// Builds one sentence for each block left out, by its reason, and joins them into the notice. With
// nothing left out the text is emptied and the label hidden, which clears the previous source's
// notice.
void TEncoderChoices::ShowLeftOut() {
  QStringList parts;
  const QLocale locale(QLocale::Japanese);
  for (const metadata::LeftOut& item : markers_.leftOut) {
    const QString block = item.block == metadata::Block::Exif  ? QStringLiteral("EXIF")
                          : item.block == metadata::Block::Xmp ? QStringLiteral("XMP")
                                                               : tr("ICC プロファイル");
    switch (item.reason) {
      case metadata::Reason::TooLarge:
        parts << tr("%1 (%2 バイト) は JPEG に収まらないため省きました")
                     .arg(block, locale.toString(static_cast<qulonglong>(item.size)));
        break;
      case metadata::Reason::Damaged:
        parts << (item.block == metadata::Block::Xmp ? tr("XMP は XML として読めないため省きました")
                                                     : tr("%1 は壊れているため省きました").arg(block));
        break;
      case metadata::Reason::NotRgb:
        parts << tr("%1 は RGB 用でないため省きました").arg(block);
        break;
    }
  }
  Notice->setText(parts.join(tr("。")));
  Notice->setVisible(!parts.isEmpty());
}

// Starts from default settings, so a missing key gives its default, not the value in force before.
// Unlike SetSettings, it does not redraw the left pane or call QualityChanged.
void TEncoderChoices::Load(const TIniFile& ini) {
  EncoderSettings s;
  s.subsampling = SubsamplingOf(ini.ReadString(kSection, jpegcodec::kSubsamplingChoice.setting, ""));
  s.progressive = ini.ReadBool(kSection, jpegcodec::kProgressiveChoice.setting, false);
  s.optimize = ini.ReadBool(kSection, jpegcodec::kOptimizeChoice.setting, false);
  s.metadata = ini.ReadBool(kSection, jpegcodec::kMetadataChoice.setting, false);
  s.background =
      static_cast<Background>(ValueOf(kBackgroundNames, ini.ReadString(kSection, "background", "")));
  // The result can be ignored: unreadable text leaves the default chosenColour in place.
  ParseColour(ini.ReadString(kSection, "colour", ""), s.chosenColour);
  s.encoder = EncoderOf(ini.ReadString(kSection, jpegcodec::kEncoderChoice.setting, ""));
  s.chromaOffset = ChromaOffsetOf(ini.ReadInteger(kSection, jpegcodec::kChromaOffsetChoice.setting, 0));
  settings_ = s;
  UpdateMarkers();
  UpdateEncoderOptions();
}

void TEncoderChoices::Save(TIniFile& ini) const {
  // Untouched defaults do not add a section to the file. Once the section exists everything is
  // written, or old values would survive a return to the defaults.
  if (settings_ == EncoderSettings() && !ini.SectionExists(kSection)) return;
  ini.WriteString(kSection, jpegcodec::kSubsamplingChoice.setting,
                  jpegcodec::NamesOf(settings_.subsampling).setting);
  ini.WriteBool(kSection, jpegcodec::kProgressiveChoice.setting, settings_.progressive);
  ini.WriteBool(kSection, jpegcodec::kOptimizeChoice.setting, settings_.optimize);
  ini.WriteBool(kSection, jpegcodec::kMetadataChoice.setting, settings_.metadata);
  ini.WriteString(kSection, "background", NameOf(kBackgroundNames, static_cast<int>(settings_.background)));
  // Written whatever the background is, so the chosen colour is remembered while another
  // background is selected.
  ini.WriteString(kSection, "colour", ColourText(settings_.chosenColour));
  ini.WriteString(kSection, jpegcodec::kEncoderChoice.setting, jpegcodec::NamesOf(settings_.encoder).setting);
  ini.WriteInteger(kSection, jpegcodec::kChromaOffsetChoice.setting, settings_.chromaOffset);
}
