// SPDX-License-Identifier: GPL-3.0-or-later
// The scores of the window's preview: the JPEG on the right against the picture on
// the left, computed off the window's thread whenever a new preview lands, plus what
// the status line says about them. The widgets that show them are FormScores.cpp's.
#pragma once

#include <QObject>
#include <QRect>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "JpegCodec.h"
#include "ScoreRunner.h"

class TBitmap;
class TJPEGImage;
class TWindowRoles;
class TIniFile;

struct ShownScore {
  enum class State {
    Absent,  // scores off or no preview
    Running,
    Done,
    Failed,     // reason says why
    OnRequest,  // Butteraugli of a large picture: runs when asked
  };
  State state = State::Absent;
  double value = 0;  // Butteraugli: the maximum (while running, of the tiles done)
  QString reason;
};

struct PreviewScoreView {
  bool enabled = true;
  bool preview = false;
  double bitsPerPixel = 0;
  // The picture was read from a JPEG file: its estimated quality, 0 when its tables
  // tell none; -1 for any other source.
  int sourceJpegQuality = -1;
  // What was wrong with that JPEG file: the left pane is what the library made of it.
  jpegcodec::Damage sourceDamage = jpegcodec::Damage::None;
  double progress = 0;             // of SSIMULACRA 2 while it runs
  double butteraugliProgress = 0;  // share of the picture Butteraugli has done
  int quality = 0;                 // of the JPEG scored
  ShownScore ssimulacra2, butteraugli, psnr;
  double butteraugli3Norm = 0;
};

class TPreviewScores : public QObject {
  Q_OBJECT
 public:
  // Butteraugli runs by itself up to this many megapixels; beyond, only when asked.
  static constexpr int kButteraugliAutoMegapixels = 12;

  explicit TPreviewScores(TWindowRoles& form, ScoreMetrics metrics = ScoreMetrics::Judge());
  ~TPreviewScores() override;

  // Computes with these from now on (tests).
  void UseMetrics(ScoreMetrics metrics);

  bool Enabled() const { return view_.enabled; }
  void SetEnabled(bool enabled);
  // Butteraugli for the shown preview, however large: the menu's request.
  bool CanRunButteraugli() const;
  void RunButteraugli();
  int ButteraugliAutoMegapixels() const { return autoMegapixels_; }
  void SetButteraugliAutoMegapixels(int megapixels);
  // The parts of the picture on screen: Butteraugli does its tiles there first.
  void SetView(std::vector<QRect> visible);

  // The picture just loaded, with the file's bytes when it was read as a JPEG and
  // what was wrong with them, and the colour space of its pixels (null: sRGB), in
  // which its previews are scored too.
  void NoteSource(const TBitmap& picture, const std::vector<uint8_t>& jpegBytes,
                  jpegcodec::Damage damage = jpegcodec::Damage::None,
                  std::shared_ptr<const colour::ColourSpace> colour = nullptr);

  // The JPEG file the right pane shows in place of the preview, and its own colour
  // space (null: sRGB), in which it is scored while it is shown.
  void NoteRightFile(std::weak_ptr<const TJPEGImage> file, std::shared_ptr<const colour::ColourSpace> space);

  // Section [judge]; written only when a value differs from its default or the
  // section is already in the file.
  void LoadSettings(const TIniFile& ini);
  void SaveSettings(TIniFile& ini) const;

  const PreviewScoreView& View() const { return view_; }
  // The colour space the noted source's pictures are scored in (null: sRGB).
  const std::shared_ptr<const colour::ColourSpace>& SourceColour() const { return sourceColour_; }
  // The latest Butteraugli result for the shown picture and quality, with its
  // distance map (while it runs, the tiles done so far, the rest 0); null while there
  // is none.
  std::shared_ptr<const judge::ButteraugliResult> LatestButteraugli() const { return butteraugli_; }
  // While Butteraugli runs: the parts of LatestButteraugli() done so far, in the order
  // they came. Its distances change in place as tiles come (on this thread only).
  const std::vector<QRect>& ButteraugliTilesDone() const { return tilesDone_; }

 signals:
  // What View() holds changed.
  void Changed();
  // LatestButteraugli() changed: a result landed, or the last no longer applies.
  void ButteraugliChanged();

 private:
  void PreviewChanged();
  void Restart();
  void ConnectRunner();
  void AddButteraugliTile(const QRect& rect, const std::vector<float>& map);

  TWindowRoles& form_;
  std::unique_ptr<TScoreRunner> runner_;
  PreviewScoreView view_;
  std::shared_ptr<const judge::ButteraugliResult> butteraugli_;
  // The run's map as its tiles come; butteraugli_ shows it until the run ends.
  std::shared_ptr<judge::ButteraugliResult> partial_;
  std::vector<QRect> tilesDone_;
  void ForgetPartial();
  int autoMegapixels_ = kButteraugliAutoMegapixels;
  std::vector<QRect> visible_;
  int64_t sourceKey_ = 0;  // the noted picture's pixels (QImage::cacheKey)
  int sourceQuality_ = -1;
  jpegcodec::Damage sourceDamage_ = jpegcodec::Damage::None;
  std::shared_ptr<const colour::ColourSpace> sourceColour_;
  std::weak_ptr<const TJPEGImage> rightFile_;  // no longer the right pane's once freed
  std::shared_ptr<const colour::ColourSpace> rightFileColour_;
};
