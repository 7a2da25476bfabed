// SPDX-License-Identifier: GPL-3.0-or-later
#include "PreviewScores.h"

#include "Bitmap.h"
#include "ImageControl.h"
#include "IniFile.h"
#include "Jpeg.h"
#include "WindowRoles.h"

namespace {
const char kJudge[] = "judge";
const char kScoresKey[] = "scores";
constexpr bool kScoresByDefault = true;

// The JPEG the right pane shows: the encoder's, or a file put there in its place.
const std::vector<uint8_t>& ShownBytes(TWindowRoles& form) {
  // Static, so the returned reference stays valid when the pane holds no JPEG; callers then see an
  // empty vector instead of a null.
  static const std::vector<uint8_t> kNone;
  const TJPEGImage* jpeg = form.JpegPane()->Picture().Jpeg();
  return jpeg ? jpeg->HeldData() : kNone;
}
}  // namespace

// Wires up the runner first, then asks the form to report preview changes. No scoring starts here:
// the first run comes from PreviewChanged, UseMetrics or SetEnabled, which all end in Restart.
TPreviewScores::TPreviewScores(TWindowRoles& form, ScoreMetrics metrics)
    : form_(form), runner_(std::make_unique<TScoreRunner>(std::move(metrics))) {
  ConnectRunner();
  form_.OnPreviewChanged(this, [this] { PreviewChanged(); });
}

TPreviewScores::~TPreviewScores() = default;

void TPreviewScores::UseMetrics(ScoreMetrics metrics) {
  // The old runner is destroyed here and its connections go with it, so the new one must be
  // connected before Restart uses it. That destructor cancels its jobs and may wait for a running
  // one to return.
  runner_ = std::make_unique<TScoreRunner>(std::move(metrics));
  ConnectRunner();
  Restart();
}

// The runner queues its deliveries and drops those posted before the latest Cancel, so these
// handlers need no check for stale results.
void TPreviewScores::ConnectRunner() {
  using State = ShownScore::State;
  TScoreRunner* runner = runner_.get();
  connect(runner, &TScoreRunner::Progress, this, [this](double fraction) {
    view_.progress = fraction;
    emit Changed();
  });
  connect(runner, &TScoreRunner::Scored, this, [this](ScoreMetric metric, double value) {
    // Two metrics are enough here: Butteraugli's result arrives through ButteraugliScored, though
    // its failures share the Failed signal below.
    ShownScore& score = metric == ScoreMetric::Psnr ? view_.psnr : view_.ssimulacra2;
    score = {State::Done, value, {}};
    emit Changed();
  });
  connect(runner, &TScoreRunner::ButteraugliScored, this,
          [this](std::shared_ptr<const judge::ButteraugliResult> result) {
            // Stored before either signal goes out, so a listener that asks for the result finds
            // the new one.
            butteraugli_ = std::move(result);
            view_.butteraugli = {State::Done, butteraugli_->max, {}};
            view_.butteraugli3Norm = butteraugli_->norm3;
            emit Changed();
            emit ButteraugliChanged();
          });
  connect(runner, &TScoreRunner::Failed, this, [this](ScoreMetric metric, const QString& reason) {
    ShownScore& score = metric == ScoreMetric::Psnr          ? view_.psnr
                        : metric == ScoreMetric::Butteraugli ? view_.butteraugli
                                                             : view_.ssimulacra2;
    score = {State::Failed, 0, reason};
    emit Changed();
  });
}

void TPreviewScores::SetEnabled(bool enabled) {
  // Without this, setting the same value again would cancel the scores and compute them anew.
  if (enabled == view_.enabled) return;
  view_.enabled = enabled;
  Restart();
}

// True while Butteraugli waits to be asked for, or after it failed, which allows another try. A
// running or finished score does not qualify.
bool TPreviewScores::CanRunButteraugli() const {
  const auto state = view_.butteraugli.state;
  return view_.enabled && view_.preview &&
         (state == ShownScore::State::OnRequest || state == ShownScore::State::Failed);
}

void TPreviewScores::RunButteraugli() {
  if (!CanRunButteraugli()) return;
  view_.butteraugli = {ShownScore::State::Running, 0, {}};
  // Uses the pictures the runner kept from Start, and leaves a running PSNR or SSIMULACRA 2 job
  // alone.
  runner_->StartButteraugli();
  emit Changed();
}

void TPreviewScores::NoteSource(const TBitmap& picture, const std::vector<uint8_t>& jpegBytes) {
  // The cache key tells later whether the encoder still holds this very picture; an edited or
  // replaced one has another key. A quality of -1 means there is none to show.
  sourceKey_ = picture.Image().cacheKey();
  sourceQuality_ = jpegBytes.empty() ? -1 : judge::EstimateJpegQuality(jpegBytes.data(), jpegBytes.size());
}

void TPreviewScores::PreviewChanged() {
  const QImage& picture = form_.JpegEncoder().Bitmap().Image();
  const auto& bytes = ShownBytes(form_);
  const double pixels = double(picture.width()) * picture.height();
  view_.preview = pixels > 0 && !bytes.empty();
  // Example: 100000 bytes for 1000×800 pixels give 800000 / 800000 = 1 bit per pixel.
  view_.bitsPerPixel = view_.preview ? bytes.size() * 8.0 / pixels : 0;
  view_.sourceJpegQuality = view_.preview && picture.cacheKey() == sourceKey_ ? sourceQuality_ : -1;
  Restart();
}

void TPreviewScores::Restart() {
  using State = ShownScore::State;
  runner_->Cancel();
  // Remembered before the reset, so ButteraugliChanged goes out only when there was a result to
  // take away.
  const bool hadButteraugli = static_cast<bool>(butteraugli_);
  butteraugli_.reset();
  view_.ssimulacra2 = view_.butteraugli = view_.psnr = {};
  view_.butteraugli3Norm = 0;
  view_.progress = 0;
  const QImage& picture = form_.JpegEncoder().Bitmap().Image();
  const auto& bytes = ShownBytes(form_);
  // view_.preview dates from the last PreviewChanged, while the bytes are read now. Testing them
  // again keeps Jpeg() below from being null when SetEnabled or UseMetrics led here.
  if (view_.enabled && view_.preview && !bytes.empty()) {
    // Widened to 64 bits before multiplying: 65536×65536 would overflow an int. A picture above
    // the limit waits for RunButteraugli.
    const bool butteraugli = int64_t(picture.width()) * picture.height() <= kButteraugliByItself;
    runner_->Start(picture, form_.JpegPane()->Picture().Jpeg()->Decoded(), butteraugli);
    view_.ssimulacra2.state = view_.psnr.state = State::Running;
    view_.butteraugli.state = butteraugli ? State::Running : State::OnRequest;
  }
  emit Changed();
  if (hadButteraugli) emit ButteraugliChanged();
}

void TPreviewScores::LoadSettings(const TIniFile& ini) {
  SetEnabled(ini.ReadBool(kJudge, kScoresKey, kScoresByDefault));
}

void TPreviewScores::SaveSettings(TIniFile& ini) const {
  // An untouched default adds no section to the file. Once the section exists the value is written
  // either way, so turning the scores back on replaces a stored false.
  if (view_.enabled != kScoresByDefault || ini.SectionExists(kJudge))
    ini.WriteBool(kJudge, kScoresKey, view_.enabled);
}
