// SPDX-License-Identifier: GPL-3.0-or-later
#include "PreviewScores.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "Bitmap.h"
#include "ImageControl.h"
#include "IniFile.h"
#include "Jpeg.h"
#include "Scores.h"
#include "WindowRoles.h"

namespace {
// Keeps the scores of the shown preview in view_, from which listeners read after Changed. A new
// preview, a switch on or off, or new metrics lead to Restart, which cancels the runner, clears
// the old scores and starts again from the current pictures. The runner's signals then fill view_
// piece by piece. Butteraugli also builds a distance map tile by tile, and a picture over the
// megapixel limit waits for RunButteraugli. NoteSource and NoteRightFile only store facts, which
// the next PreviewChanged or Restart picks up.
const char kJudge[] = "judge";
const char kScoresKey[] = "scores";
const char kAutoKey[] = "butteraugli_auto_megapixels";
constexpr bool kScoresByDefault = true;
constexpr int kMostMegapixels = 100000;

// The JPEG the right pane shows: the encoder's, or a file put there in its place.
const std::vector<uint8_t>& ShownBytes(TWindowRoles& form) {
  static const std::vector<uint8_t> kNone;
  const TJPEGImage* jpeg = form.JpegPane()->Picture().Jpeg();
  return jpeg ? jpeg->HeldData() : kNone;
}
}  // namespace

TPreviewScores::TPreviewScores(TWindowRoles& form, ScoreMetrics metrics)
    : form_(form), runner_(std::make_unique<TScoreRunner>(std::move(metrics))) {
  ConnectRunner();
  form_.OnPreviewChanged(this, [this] { PreviewChanged(); });
  form_.OnPreviewReplacing(this, [this](bool replacing) {
    if (replacing)
      runner_->Cancel();
    else
      Restart();
  });
}

TPreviewScores::~TPreviewScores() = default;

// The connections go with the old runner, so the new one is connected afresh. It also gets the
// remembered view before Restart, so its first tiles already follow what is on screen.
void TPreviewScores::UseMetrics(ScoreMetrics metrics) {
  runner_ = std::make_unique<TScoreRunner>(std::move(metrics));
  runner_->SetView(visible_);
  ConnectRunner();
  Restart();
}

void TPreviewScores::ConnectRunner() {
  using State = ShownScore::State;
  TScoreRunner* runner = runner_.get();
  connect(runner, &TScoreRunner::Progress, this, [this](double fraction) {
    view_.progress = fraction;
    emit Changed();
  });
  connect(runner, &TScoreRunner::Scored, this, [this](ScoreMetric metric, double value) {
    // Only PSNR and SSIMULACRA 2 arrive here; Butteraugli's result has its own signal, as it
    // carries a map.
    ShownScore& score = metric == ScoreMetric::Psnr ? view_.psnr : view_.ssimulacra2;
    // SSIMULACRA 2 gives no number for pictures too small for its windows.
    if (std::isnan(value))
      score = {State::Failed, 0, tr("%1×%1 画素より小さい画像には値がありません").arg(judge::kSsimulacra2MinSide)};
    else
      score = {State::Done, value, {}};
    emit Changed();
  });
  connect(
      runner, &TScoreRunner::ButteraugliTile, this,
      [this](QRect rect, std::shared_ptr<const std::vector<float>> map) { AddButteraugliTile(rect, *map); });
  connect(runner, &TScoreRunner::ButteraugliScored, this,
          [this](std::shared_ptr<const judge::ButteraugliResult> result) {
            // The final result takes the partial map's place before the partial one is let go, so
            // LatestButteraugli() is not null in between.
            butteraugli_ = std::move(result);
            ForgetPartial();
            view_.butteraugli = {State::Done, butteraugli_->max, {}};
            view_.butteraugli3Norm = butteraugli_->norm3;
            view_.butteraugliProgress = 1;
            emit Changed();
            emit ButteraugliChanged();
          });
  connect(runner, &TScoreRunner::Failed, this, [this](ScoreMetric metric, const QString& reason) {
    ShownScore& score = metric == ScoreMetric::Psnr          ? view_.psnr
                        : metric == ScoreMetric::Butteraugli ? view_.butteraugli
                                                             : view_.ssimulacra2;
    score = {State::Failed, 0, reason};
    emit Changed();
    if (metric == ScoreMetric::Butteraugli && butteraugli_) {  // a part of a map misleads
      butteraugli_.reset();
      ForgetPartial();
      emit ButteraugliChanged();
    }
  });
}

void TPreviewScores::SetEnabled(bool enabled) {
  if (enabled == view_.enabled) return;
  view_.enabled = enabled;
  Restart();
}

bool TPreviewScores::CanRunButteraugli() const {
  const auto state = view_.butteraugli.state;
  return view_.enabled && view_.preview &&
         (state == ShownScore::State::OnRequest || state == ShownScore::State::Failed);
}

void TPreviewScores::RunButteraugli() {
  if (!CanRunButteraugli()) return;
  view_.butteraugli = {ShownScore::State::Running, 0, {}};
  view_.butteraugliProgress = 0;
  // Noted before the reset, so ButteraugliChanged is sent only when there was a result to
  // withdraw.
  const bool hadButteraugli = static_cast<bool>(butteraugli_);
  butteraugli_.reset();
  ForgetPartial();
  // Uses the pictures the runner kept from its last Start, so no new Start is needed and the other
  // scores stay.
  runner_->StartButteraugli();
  emit Changed();
  if (hadButteraugli) emit ButteraugliChanged();
}

void TPreviewScores::AddButteraugliTile(const QRect& rect, const std::vector<float>& map) {
  // A tile is taken only during a run; otherwise it would put a partial map over a finished or
  // withdrawn result.
  if (view_.butteraugli.state != ShownScore::State::Running) return;
  const QImage& picture = form_.JpegEncoder().Bitmap().Image();
  const QRect whole(0, 0, picture.width(), picture.height());
  if (!whole.contains(rect) || map.size() != size_t(rect.width()) * rect.height()) return;
  // Written in place: a copy of a large picture's whole map for every tile cost more
  // than the tile's own drawing. Only this thread reads the partial map.
  if (!partial_ || partial_->width != whole.width() || partial_->height != whole.height()) {
    partial_ = std::make_shared<judge::ButteraugliResult>();
    partial_->width = whole.width();
    partial_->height = whole.height();
    partial_->map.assign(size_t(whole.width()) * whole.height(), 0.0f);
    tilesDone_.clear();
  }
  // Copies the tile row by row into the whole map, both stored row after row. In a picture 1000
  // wide, a tile at x 64, y 128 starts at index 128 × 1000 + 64 = 128064.
  for (int y = 0; y < rect.height(); ++y)
    std::copy_n(map.begin() + size_t(y) * rect.width(), rect.width(),
                partial_->map.begin() + size_t(rect.y() + y) * whole.width() + rect.x());
  partial_->max = std::max<double>(partial_->max, *std::max_element(map.begin(), map.end()));
  tilesDone_.push_back(rect);
  // Shares the object with partial_ rather than copying it, so later tiles show through this
  // pointer too.
  butteraugli_ = partial_;
  view_.butteraugli.value = partial_->max;
  // Adds the tile's share of the area: 256×256 in a 1024×1024 picture adds 0.0625.
  view_.butteraugliProgress +=
      double(rect.width()) * rect.height() / (double(whole.width()) * whole.height());
  emit Changed();
  emit ButteraugliChanged();
}

void TPreviewScores::ForgetPartial() {
  partial_.reset();
  tilesDone_.clear();
}

void TPreviewScores::SetButteraugliAutoMegapixels(int megapixels) {
  // A limit of 0 leaves every picture to be asked for.
  megapixels = std::clamp(megapixels, 0, kMostMegapixels);
  if (megapixels == autoMegapixels_) return;
  autoMegapixels_ = megapixels;
  // A picture now under the limit is scored at once; one over it keeps what it has.
  const QImage& picture = form_.JpegEncoder().Bitmap().Image();
  // Only a score still waiting to be asked for starts here. With a limit of 12, 4000×3000 runs by
  // itself and 4000×3001 waits.
  if (view_.butteraugli.state == ShownScore::State::OnRequest &&
      double(picture.width()) * picture.height() <= autoMegapixels_ * 1e6)
    RunButteraugli();
}

void TPreviewScores::SetView(std::vector<QRect> visible) {
  // A copy stays here for a runner made later by UseMetrics.
  visible_ = visible;
  runner_->SetView(std::move(visible));
}

void TPreviewScores::NoteSource(const TBitmap& picture, const std::vector<uint8_t>& jpegBytes,
                                jpegcodec::Damage damage, std::shared_ptr<const colour::ColourSpace> colour) {
  // The key ties the quality and damage to these very pixels: PreviewChanged shows them only while
  // the encoder's picture has the same key.
  sourceKey_ = picture.Image().cacheKey();
  sourceColour_ = std::move(colour);
  sourceDamage_ = damage;
  sourceQuality_ = jpegBytes.empty() ? -1 : judge::EstimateJpegQuality(jpegBytes.data(), jpegBytes.size());
}

void TPreviewScores::NoteRightFile(std::weak_ptr<const TJPEGImage> file,
                                   std::shared_ptr<const colour::ColourSpace> space) {
  rightFile_ = file;
  rightFileColour_ = std::move(space);
}

void TPreviewScores::PreviewChanged() {
  const QImage& picture = form_.JpegEncoder().Bitmap().Image();
  const auto& bytes = ShownBytes(form_);
  const double pixels = double(picture.width()) * picture.height();
  view_.preview = pixels > 0 && !bytes.empty();
  // For example, 500,000 bytes for 2,000,000 pixels give 2 bits per pixel.
  view_.bitsPerPixel = view_.preview ? bytes.size() * 8.0 / pixels : 0;
  view_.quality = form_.JpegEncoder().CompressionQuality();
  const bool source = view_.preview && picture.cacheKey() == sourceKey_;
  view_.sourceJpegQuality = source ? sourceQuality_ : -1;
  view_.sourceDamage = source ? sourceDamage_ : jpegcodec::Damage::None;
  Restart();
}

void TPreviewScores::Restart() {
  using State = ShownScore::State;
  runner_->Cancel();
  const bool hadButteraugli = static_cast<bool>(butteraugli_);
  butteraugli_.reset();
  ForgetPartial();
  // Back to Absent, which is what stays when scores are off or there is no preview.
  view_.ssimulacra2 = view_.butteraugli = view_.psnr = {};
  view_.butteraugli3Norm = 0;
  view_.progress = view_.butteraugliProgress = 0;
  const QImage& picture = form_.JpegEncoder().Bitmap().Image();
  const auto& bytes = ShownBytes(form_);
  if (view_.enabled && view_.preview && !bytes.empty()) {
    const bool butteraugli = double(picture.width()) * picture.height() <= autoMegapixels_ * 1e6;
    const TJPEGImage* shown = form_.JpegPane()->Picture().Jpeg();
    // A file shown in the right pane is in its own space, which need not be the source's.
    std::optional<std::shared_ptr<const colour::ColourSpace>> shownColour;
    // Unset means the source's space, while a set null means sRGB. Holding the lock keeps the file
    // alive during the comparison, so an equal address means the same file.
    if (const auto file = rightFile_.lock(); file && file.get() == shown) shownColour = rightFileColour_;
    // Not null here: ShownBytes gives bytes only when the pane has a JPEG.
    runner_->Start(picture, shown->Decoded(), butteraugli, sourceColour_, shownColour);
    view_.ssimulacra2.state = view_.psnr.state = State::Running;
    view_.butteraugli.state = butteraugli ? State::Running : State::OnRequest;
  }
  // Sent last, so listeners see the cleared scores and the new states together.
  emit Changed();
  if (hadButteraugli) emit ButteraugliChanged();
}

void TPreviewScores::LoadSettings(const TIniFile& ini) {
  SetEnabled(ini.ReadBool(kJudge, kScoresKey, kScoresByDefault));
  SetButteraugliAutoMegapixels(ini.ReadInteger(kJudge, kAutoKey, kButteraugliAutoMegapixels));
}

void TPreviewScores::SaveSettings(TIniFile& ini) const {
  // Read before the first write, which could itself create the section and so cause the limit to
  // be written at its default.
  const bool section = ini.SectionExists(kJudge);
  if (view_.enabled != kScoresByDefault || section) ini.WriteBool(kJudge, kScoresKey, view_.enabled);
  if (autoMegapixels_ != kButteraugliAutoMegapixels || section)
    ini.WriteInteger(kJudge, kAutoKey, autoMegapixels_);
}
