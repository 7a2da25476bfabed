// SPDX-License-Identifier: GPL-3.0-or-later
#include "CurveTools.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLocale>
#include <QMetaObject>
#include <QRadioButton>
#include <QSlider>
#include <QStatusBar>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "CurveWindow.h"
#include "Jpeg.h"
#include "JpegOptions.h"
#include "JpegPrepared.h"
#include "Parallel.h"
#include "PreviewScores.h"
#include "QualitySearchDialog.h"
#include "StatusLabel.h"
#include "Ui.h"
#include "WindowRoles.h"
#include "Work.h"

namespace {

// The one place that decides whether the curve and the search use scores: the
// window's 判定 → スコアを計算. Off, the curve charts sizes alone and only the byte
// search runs.
bool ScoresOn(TWindowRoles& form) { return form.PreviewScores() && form.PreviewScores()->Enabled(); }

// Options that give the same curve: all but the quality.
bool SameEncoding(const jpegcodec::Options& a, jpegcodec::Options b) {
  // Since b is a copy, giving it a's quality changes nothing for the caller, and the comparison
  // then sees just the remaining options.
  b.quality = a.quality;
  return a == b;
}

// Decides three things: whether the curve on show still holds, whether a running search is still
// about the right picture, and whether a search may reuse the curve's points.
bool SameInput(const TCurveTools::Input& a, const TCurveTools::Input& b) {
  // A shared copy of the same picture keeps its key; any change to the pixels, or
  // another picture, gives a new one.
  return a.picture.cacheKey() == b.picture.cacheKey() && SameEncoding(a.options, b.options);
}

jpegcodec::Encoder OtherEncoder(jpegcodec::Encoder encoder) {
  return encoder == jpegcodec::Encoder::Compact ? jpegcodec::Encoder::Standard : jpegcodec::Encoder::Compact;
}

// The cast drops any fraction, so 1234.9 is shown as 1,234; byte counts arrive here as doubles.
QString Grouped(double value) { return QLocale(QLocale::Japanese, QLocale::Japan).toString(qlonglong(value)); }

// A bad_alloc carries just a library's own wording, so it gets a translated sentence; the text of
// other exceptions is read as UTF-8 and shown as it is.
QString FailureText(const std::exception& e) {
  if (dynamic_cast<const std::bad_alloc*>(&e)) return QCoreApplication::translate("TCurveTools", "メモリが足りません");
  return QString::fromUtf8(e.what());
}

// The encoder prepared for every quality, made on first use (the search often needs
// nothing the curve has not already measured).
class LazyPrepared {
 public:
  // Keeps references alone, so the input and the control must outlive this object; in StartSearch
  // both belong to the thread body that declares it.
  LazyPrepared(const TCurveTools::Input& input, const judge::Control& control) : input_(input), control_(control) {}
  const jpegcodec::Prepared& Get() {
    // Callers on several threads wait here for one construction. If the constructor throws, as it
    // does when the check finds the work cancelled, the flag stays unset, the exception reaches
    // the caller and a later call would try again.
    std::call_once(once_, [this] {
      prepared_ = std::make_unique<jpegcodec::Prepared>(input_.picture, input_.options, judge::ThreadCount(control_),
                                                        [this] { control_.ThrowIfCancelled(); });
    });
    return *prepared_;
  }
  // What one size of the prepared encoder keeps busy, known before it is made.
  int SizeThreads() const {
    // Answered from the options, so asking does not trigger the preparation. Compact counts as
    // using the control's whole thread count per size, any other encoder as one.
    return input_.options.encoder == jpegcodec::Encoder::Compact ? judge::ThreadCount(control_) : 1;
  }

 private:
  const TCurveTools::Input& input_;
  const judge::Control& control_;
  std::once_flag once_;
  std::unique_ptr<jpegcodec::Prepared> prepared_;
};

// Sizes the curve already knows, the rest from the encoder.
class KnownSizes : public judge::SizeSource {
 public:
  KnownSizes(const std::vector<judge::CurvePoint>& known, LazyPrepared& prepared) : known_(known), prepared_(prepared) {}
  int64_t Size(int quality) override {
    // A measured quality is answered without touching Get(), so a search whose qualities are all
    // known never prepares the encoder.
    if (Known(quality)) return known_[quality].bytes;
    return prepared_.Get().Size(quality);
  }
  int64_t SizeWithin(int quality, int64_t limit) override {
    // A known size is returned in full even above the limit: with 80,000 bytes known and a limit
    // of 50,000 the answer is 80,000, and the caller has to compare.
    if (Known(quality)) return known_[quality].bytes;
    return prepared_.Get().SizeWithin(quality, limit);
  }
  int64_t SizeFloor(int quality) override {
    int64_t least = INT64_MAX;
    // The smallest size from this quality up to 100, valid only if all of them are known. With
    // 900, 1000 and 1200 bytes for 98 to 100, the floor of 98 is 900. If 99 is missing, least
    // becomes -1, the loop stops and the encoder is asked instead.
    for (int q = quality; q <= 100 && least != -1; ++q) least = Known(q) ? std::min(least, known_[q].bytes) : -1;
    return least != -1 ? least : prepared_.Get().SizeFloor(quality);
  }
  int64_t Estimate(int quality) override {
    if (Known(quality)) return known_[quality].bytes;
    return prepared_.Get().SizeEstimate(quality);
  }
  int ThreadsPerSize() override { return prepared_.SizeThreads(); }

 private:
  // The list is indexed by quality and is empty when the curve belongs to another input; the
  // length check then makes each quality unknown.
  bool Known(int quality) const { return int(known_.size()) > quality && known_[quality].HasBytes(); }
  const std::vector<judge::CurvePoint>& known_;
  LazyPrepared& prepared_;
};

}  // namespace

// One piece of background work: its thread, where its results go, and the flags it
// shares with the window.
struct TCurveTools::Run {
  // Begin() opens this run's own channel on the given Latest; the thread body sends its results
  // and reads its cancel flag through it.
  explicit Run(work::Latest& latest) : results(latest.Begin()) {}
  work::Latest::Run results;
  // Set as the thread body's last act, or by Launch when no thread started. Retire reads it to
  // tell which runs can be joined without a real wait.
  std::atomic<bool> done{false};
  std::atomic<int> focus{90};  // the curve scores around this quality first
  std::thread thread;

  ~Run() {
    // The body holds references to results, done and focus, so the join has to happen here, before
    // the members are destroyed. A run whose thread never started is not joinable and is skipped.
    if (thread.joinable()) thread.join();
  }
};

// The constructor and destructor are defined here because the unique_ptr<Run> member needs the
// complete Run to delete it, and the header just declares that type.
TCurveTools::OtherCurve::OtherCurve(work::Latest::Post post) : results(std::move(post)) {}
TCurveTools::OtherCurve::~OtherCurve() = default;

namespace {
work::Latest::Post QueuedInto(QObject* owner) {
  // The call is queued even when made from the owner's own thread, so results are handled from its
  // event loop, in the order they were posted and never in the middle of another handler.
  return [owner](std::function<void()> call) { QMetaObject::invokeMethod(owner, std::move(call), Qt::QueuedConnection); };
}
}  // namespace

// Called on the window's thread before a run starts; the worker gets the shared pointer by capture
// and does not ask the form itself. Null when the window has no preview scores.
std::shared_ptr<const colour::ColourSpace> TCurveTools::SourceColour() const {
  return form_.PreviewScores() ? form_.PreviewScores()->SourceColour() : nullptr;
}

// The curve, the other encoder's curve and the search each have a channel of their own, so
// cancelling one leaves the others running.
TCurveTools::TCurveTools(TWindowRoles& form)
    : form_(form), curveResults_(QueuedInto(this)), other_(QueuedInto(this)), searchResults_(QueuedInto(this)) {
  // Each run copies the metric when it starts, so SetMetric affects later curves and searches and
  // not one already under way.
  metric_ = [](const QImage& original, const QImage& distorted, const judge::Control& control) {
    return judge::Ssimulacra2(original, distorted, control);
  };
  form.OnPreviewChanged(this, [this] { PreviewChanged(); });
  if (form.PreviewScores()) connect(form.PreviewScores(), &TPreviewScores::Changed, this, [this] { ScoresSwitched(); });
  // The search's answer has a place of its own after the scores (a temporary message
  // would share their place), until the quality changes.
  result_ = new TStatusLabel(form.StatusLine());
  result_->setObjectName("SearchResultLabel");
  result_->setContentsMargins(0, 0, 10, 0);
  result_->setMaximumHeight(form.StatusLine()->fontMetrics().height());
  result_->hide();
  form.AddToStatusLine(result_, TStatusPlace::Scores);
  form.OnQualitySet(result_, [this] { result_->hide(); });
}

TCurveTools::~TCurveTools() {
  // Each run is cancelled and waited for before the window it reports to goes.
  curveResults_.Close();
  other_.results.Close();
  searchResults_.Close();
  // Destroying a Run joins its thread. These resets are written out because curveResults_ and
  // searchResults_ are declared after curve_ and search_: left to member destruction, the channels
  // would go before the threads that use them. All three are closed first, so no join delays the
  // closing of another.
  curve_.reset();
  other_.run.reset();
  search_.reset();
  retired_.clear();
}

// False without a preview or with a null picture. Without a preview the input is left untouched,
// so a caller that goes on sees default options.
bool TCurveTools::CurrentInput(Input& input) const {
  if (!form_.PreviewExists()) return false;
  input.picture = form_.JpegEncoder().Bitmap().Image();
  input.options = form_.JpegEncoder().Options();
  return !input.picture.isNull();
}

// Takes the run out of the caller's pointer, leaving it null, so the window need not wait for a
// thread that is still winding down. The Run object itself does not move, so the pointers its
// thread holds stay valid. A null run is allowed and just clears out the ended ones.
void TCurveTools::Retire(std::unique_ptr<Run>& run) {
  // Its results were cancelled and are no longer heard.
  if (run) retired_.push_back(std::move(run));
  // Runs that have ended are joined at once; the others when they end.
  retired_.erase(std::remove_if(retired_.begin(), retired_.end(), [](const auto& r) { return r->done.load(); }),
                 retired_.end());
}

// ---- the curve ----

void TCurveTools::ShowCurve() {
  if (!window_) {
    window_ = new TCurveWindow(form_.Window());
    connect(window_, &TCurveWindow::QualityClicked, this, [this](int quality) {
      // The slider's own handler re-encodes the preview, as a drag would.
      form_.QualitySlider()->setValue(quality);
    });
    // A finished curve is kept when the window closes and is shown again at once if the input is
    // unchanged; an unfinished one is stopped, to be started afresh at the next opening.
    connect(window_, &TCurveWindow::Closed, this, [this] {
      if (!CurveFinished()) StopCurve();
    });
    connect(window_, &TCurveWindow::BothEncodersToggled, this, [this](bool on) {
      bothEncoders_ = on;
      HandleEvent([this] { PreviewChanged(); });
    });
    // First shown over the middle of the main window, as its dialogs are; where the
    // user moves it afterwards, it stays.
    window_->move(form_.Window()->geometry().center() - window_->rect().center());
  }
  window_->show();
  window_->raise();
  window_->activateWindow();
  // Comes after show(), because PreviewChanged returns early while the window is not visible.
  PreviewChanged();
}

// The one place that decides whether to start, keep or stop the curve. A new preview, opening the
// window, the comparison check box and the score switch all come through here.
void TCurveTools::PreviewChanged() {
  Input now;
  const bool have = CurrentInput(now);
  // The search is checked before the visibility test further down, since it can run while the
  // curve window is closed.
  if (search_ && !(have && SameInput(now, searchInput_)))
    CancelSearch(tr("画像か設定が変わったので探索を中止しました。"));
  // The answer was for another picture or other options.
  if (!(have && SameInput(now, searchInput_))) result_->hide();
  if (!window_ || !window_->isVisible()) return;
  const int quality = form_.JpegEncoder().CompressionQuality();
  window_->SetCurrentQuality(quality);
  // The running threads read focus while they work, so moving the slider shifts which qualities
  // are scored next without restarting the curve.
  if (curve_) curve_->focus = quality;
  if (other_.run) other_.run->focus = quality;
  window_->BothEncoders->setEnabled(ScoresOn(form_));
  if (!have) {
    StopCurve();
    // This clears the check box but not bothEncoders_, so the user's choice to compare returns
    // with the next picture.
    window_->SetComparison(false, now.options.encoder);
    window_->Clear(ScoresOn(form_));
    window_->SetEmptyNote(tr("画像を開くと、画質ごとの JPEG のサイズをここに描きます。"));
    window_->SetStatus(tr("画像がありません。"));
    return;
  }
  // A quality change alone leaves the curve as it is.
  if (curveValid_ && SameInput(now, curveInput_) && curveScores_ == ScoresOn(form_) && curveCompared_ == Comparing())
    return;
  StartCurve(now);
}

// Switching scores off suspends the comparison without forgetting it: bothEncoders_ stays set and
// counts again when scores return.
bool TCurveTools::Comparing() const { return bothEncoders_ && ScoresOn(form_); }

void TCurveTools::StopCurve() {
  curveResults_.Cancel();  // whatever the old run still sends is dropped
  other_.results.Cancel();
  // Retiring comes after the cancelling above: a retired run is no longer reachable through
  // curve_, so its thread must already have been told to stop.
  Retire(curve_);
  Retire(other_.run);
  // With this false the next PreviewChanged starts a curve, and a search does not borrow the
  // points left in curvePoints_.
  curveValid_ = false;
  curveFinished_ = false;
}

void TCurveTools::StartCurve(const Input& input) {
  StopCurve();
  curveInput_ = input;
  curveValid_ = true;
  // 101 slots make the quality its own index, 0 to 100.
  curvePoints_.assign(101, judge::CurvePoint{});
  curveNote_.clear();
  ++curvesStarted_;
  const bool scores = ScoresOn(form_);
  window_->SetEmptyNote(QString());
  curveScores_ = scores;
  window_->Clear(scores);
  ShowCurveStatus();

  const bool compared = Comparing();
  curveCompared_ = compared;
  window_->SetComparison(compared, input.options.encoder);
  // An empty metric asks for sizes alone.
  const judge::Metric metric = scores ? metric_ : judge::Metric();
  curve_ = std::make_unique<Run>(curveResults_);
  curve_->focus = form_.JpegEncoder().CompressionQuality();
  // Without a thread the curve ends as any failed one does: CurveEnded shows the reason and clears
  // curveValid_, so the next preview change tries again.
  if (!LaunchCurve(*curve_, input, metric, false)) {
    curveResults_.Cancel();
    CurveEnded(NoThreadText());
  }
  if (!compared) return;
  // The same picture and options but the other encoder, for the chart of both.
  Input other = input;
  // The picture in the copy shares its pixels with the first input, so comparing costs a second
  // computation but no second picture.
  other.options.encoder = OtherEncoder(input.options.encoder);
  other_.points.assign(101, judge::CurvePoint{});
  other_.finished = false;
  other_.note.clear();
  other_.run = std::make_unique<Run>(other_.results);
  other_.run->focus = form_.JpegEncoder().CompressionQuality();
  if (!LaunchCurve(*other_.run, other, metric, true)) {
    other_.results.Cancel();
    OtherEnded(NoThreadText());
  }
}

// The body works on copies of the input, metric and colour, but points into run itself, which is
// sound because ~Run joins the thread. The listeners never touch the window directly: they send
// calls that run on the window's thread.
bool TCurveTools::LaunchCurve(Run& run, const Input& input, const judge::Metric& metric, bool other) {
  Run* at = &run;
  const work::Latest::Run& results = run.results;
  const auto colour = SourceColour();
  return Launch(run, [this, at, &results, input, metric, other, colour] {
    judge::Control control;
    control.cancel = results.CancelFlag();
    control.colour = colour;
    // The address of the live atomic is passed, not its value, so later changes to the focus reach
    // the computation.
    judge::CurveSettings settings{metric, &at->focus};
    judge::CurveListener listener;
    listener.point = [this, &results, other](const judge::CurvePoint& point) {
      results.Send([this, point, other] { other ? OtherPoint(point) : CurvePoint(point); });
    };
    listener.scoreFailed = [this, &results, other](const std::string& message) {
      const QString text = QString::fromUtf8(message.c_str());
      results.Send([this, text, other] {
        if (!other) return CurveScoresFailed(text);
        other_.note = tr("スコアを計算できません: %1").arg(text);
        ShowCurveStatus();
      });
    };
    QString failure;
    bool cancelled = false;
    // An exception that left a thread's body would end the program, so cancellation and errors are
    // turned into values here and reported below.
    try {
      judge::ComputeCurve(input.picture, input.options, settings, control, listener);
    } catch (const judge::Cancelled&) {
      cancelled = true;
    } catch (const std::exception& e) {
      failure = FailureText(e);
    }
    // A cancelled run reports no ending: StopCurve has already reset the state, and the flags may
    // by now describe a newer curve.
    if (!cancelled) results.Send([this, failure, other] { other ? OtherEnded(failure) : CurveEnded(failure); });
    at->done = true;
  });
}

// StartThread reports a lack of threads with a system_error. The run is then marked done, so that
// Retire can discard it at once, and the caller has to report the failure.
bool TCurveTools::Launch(Run& run, std::function<void()> body) {
  try {
    run.thread = work::StartThread(std::move(body));
    return true;
  } catch (const std::system_error&) {
    run.done = true;
    return false;
  }
}

QString TCurveTools::NoThreadText() { return tr("作業用のスレッドを開始できません"); }

void TCurveTools::CurvePoint(const judge::CurvePoint& point) {
  // The quality indexes the 101 slots directly, so it has to lie between 0 and 100. window_ exists
  // by now, because a curve is started only once the window has been made.
  curvePoints_[point.quality] = point;
  window_->SetPoint(point);
  ShowCurveStatus();
}

void TCurveTools::OtherPoint(const judge::CurvePoint& point) {
  other_.points[point.quality] = point;
  window_->SetOtherPoint(point);
  ShowCurveStatus();
}

// Unlike CurveEnded, a failure here leaves curveValid_ alone: the main curve still stands, and the
// next quality change does not restart both.
void TCurveTools::OtherEnded(const QString& failure) {
  other_.finished = true;
  if (!failure.isEmpty()) other_.note = tr("サイズ曲線を計算できません: %1").arg(failure);
  ShowCurveStatus();
}

// This does not finish the curve; sizes may still arrive, and CurveEnded closes it later.
void TCurveTools::CurveScoresFailed(const QString& message) {
  curveNote_ = tr("スコアを計算できません: %1").arg(message);
  ShowCurveStatus();
}

void TCurveTools::CurveEnded(const QString& failure) {
  curveFinished_ = true;
  if (!failure.isEmpty()) {
    // Being invalid also keeps a later search from taking its known sizes from this curve.
    curveValid_ = false;  // the next preview tries again
    curveNote_ = tr("サイズ曲線を計算できません: %1").arg(failure);
  }
  ShowCurveStatus();
}

// Counted afresh at each call, each Has function adding 0 or 1: with 100 sizes and 40 scores so
// far the line reads サイズ 100/100、スコア 40/100.
void TCurveTools::ShowCurveStatus() {
  int sizes = 0, scores = 0;
  for (const judge::CurvePoint& point : curvePoints_) {
    sizes += point.HasBytes();
    scores += point.HasScore();
  }
  QString text;
  if (curveScores_)
    text = (curveFinished_ ? tr("完了 (サイズ %1/100、スコア %2/100)") : tr("計算中 (サイズ %1/100、スコア %2/100)"))
               .arg(sizes)
               .arg(scores);
  else
    text = (curveFinished_ ? tr("完了 (サイズ %1/100)") : tr("計算中 (サイズ %1/100)")).arg(sizes);
  if (!curveNote_.isEmpty()) text += "  " + curveNote_;
  // Both tests matter: when StartCurve first calls this, curveCompared_ still holds the previous
  // curve's value, but StopCurve has already emptied other_.run.
  if (curveCompared_ && other_.run) {
    int otherSizes = 0, otherScores = 0;
    for (const judge::CurvePoint& point : other_.points) {
      otherSizes += point.HasBytes();
      otherScores += point.HasScore();
    }
    const QString name =
        QCoreApplication::translate("TEncoderDialog", jpegcodec::NamesOf(OtherEncoder(curveInput_.options.encoder)).shown);
    text += tr("  %1: %2 (サイズ %3/100、スコア %4/100)")
                .arg(name, other_.finished ? tr("完了") : tr("計算中"))
                .arg(otherSizes)
                .arg(otherScores);
    if (!other_.note.isEmpty()) text += "  " + other_.note;
  }
  window_->SetStatus(text);
}

// ---- the search ----

void TCurveTools::ShowSearch() {
  // Built once and kept, so the starting size below is filled in at the first opening and does not
  // overwrite a number the user typed later.
  if (!dialog_) {
    dialog_ = new TQualitySearchDialog(form_.Window());
    connect(dialog_, &TQualitySearchDialog::SearchBytes, this, [this](qint64 bytes) {
      // Byte and score targets share one double parameter; whole byte counts up to 2^53 pass
      // through it unchanged.
      HandleEvent([&] { StartSearch(true, double(bytes)); });
    });
    connect(dialog_, &TQualitySearchDialog::SearchScore, this, [this](double score) {
      HandleEvent([&] { StartSearch(false, score); });
    });
    connect(dialog_, &TQualitySearchDialog::CancelRequested, this, [this] { CancelSearch(tr("中止しました。")); });
    // Start from the preview's own size, the usual first question.
    if (form_.PreviewExists() && !form_.JpegEncoder().HeldData().empty())
      dialog_->Bytes->setValue(qint64(form_.JpegEncoder().HeldData().size()));
  }
  ShowScoreChoice();
  dialog_->show();
  dialog_->raise();
  dialog_->activateWindow();
}

void TCurveTools::ShowScoreChoice() {
  dialog_->ScoreChoice->setEnabled(ScoresOn(form_));
  dialog_->Score->setEnabled(ScoresOn(form_));
}

void TCurveTools::ScoresSwitched() {
  const bool on = ScoresOn(form_);
  if (dialog_) ShowScoreChoice();
  // A search by bytes needs no scores and goes on; a search by score loses its basis when they are
  // switched off.
  if (search_ && !searchByBytes_ && !on) CancelSearch(ScoresOffText());
  // The curve shown is redrawn with or without its scores.
  if (curveValid_ && curveScores_ != on && window_ && window_->isVisible()) PreviewChanged();
}

QString TCurveTools::ScoresOffText() {
  return tr("スコアの計算が切られているので、スコアでは探せません (判定 → スコアを計算)。");
}

// Reached from the dialog's own signals, so dialog_ is set. Each refusal comes before the running
// search is touched, so a refused request does not cancel it.
void TCurveTools::StartSearch(bool byBytes, double target) {
  Input input;
  if (!CurrentInput(input)) {
    dialog_->SetResult(tr("画像がありません。"));
    return;
  }
  if (!byBytes && !ScoresOn(form_)) {
    dialog_->SetResult(ScoresOffText());
    return;
  }
  // SSIMULACRA 2 gives tiny pictures no score: no quality can be found by it.
  if (!byBytes && !judge::HasSsimulacra2(input.picture.size())) {
    dialog_->SetResult(tr("%1×%1 画素より小さい画像には SSIMULACRA 2 の値がないので、画質を探せません。")
                           .arg(judge::kSsimulacra2MinSide));
    return;
  }
  // A new search replaces a running one without the message that CancelSearch would leave in the
  // dialog.
  searchResults_.Cancel();
  Retire(search_);
  searchByBytes_ = byBytes;
  searchInput_ = input;
  dialog_->SetRunning(true);
  // What the curve has measured for this very picture and options is used as it is.
  std::vector<judge::CurvePoint> known;
  // The curve may still be computing, so this can be a partial list. It is copied because the
  // window's thread goes on writing curvePoints_ while the search reads.
  if (curveValid_ && SameInput(input, curveInput_)) known = curvePoints_;

  search_ = std::make_unique<Run>(searchResults_);
  Run* run = search_.get();
  const judge::Metric metric = metric_;
  const auto colour = SourceColour();
  const work::Latest::Run& results = run->results;
  if (!Launch(*run, [this, run, &results, input, known, metric, byBytes, target, colour] {
    judge::Control control;
    control.cancel = results.CancelFlag();
    control.colour = colour;
    // Sends progress only when the whole percentage changes: 0.421 and 0.428 are both 42, so the
    // second is dropped. The last value is shared and atomic because copies of this callback,
    // perhaps on several threads, must see the same one; it starts at -1 so that 0 is sent too.
    control.progress = [this, &results, last = std::make_shared<std::atomic<int>>(-1)](double fraction) {
      const int percent = static_cast<int>(fraction * 100);
      if (last->exchange(percent) == percent) return;
      results.Send([this, fraction] { dialog_->SetProgress(fraction); });
    };
    LazyPrepared prepared(input, control);
    judge::SearchResult result;
    QString failure;
    try {
      if (byBytes) {
        KnownSizes sizes(known, prepared);
        result = judge::HighestQualityWithin(sizes, static_cast<int64_t>(target), control);
      } else {
        auto score = [&](int quality, const judge::Control& each) {
          // A score from the curve saves an encode, a decode and a comparison; any other quality
          // goes through all three.
          if (int(known.size()) > quality && known[quality].HasScore()) return known[quality].score;
          const std::vector<uint8_t> jpeg = prepared.Get().Encode(quality);
          return metric(input.picture, jpegcodec::Decode(jpeg.data(), jpeg.size()), each);
        };
        result = judge::LowestQualityScoring(score, target, control);
      }
    } catch (const judge::Cancelled&) {
      // The early return skips the end of the body, so done is set here as well. Nothing is sent,
      // because whoever cancelled has already dealt with the dialog.
      run->done = true;
      return;
    } catch (const std::exception& e) {
      failure = FailureText(e);
    }
    results.Send([=] { SearchEnded(byBytes, target, result, failure); });
    run->done = true;
  })) {
    searchResults_.Cancel();
    // Called directly, as this is already the window's thread. The empty result is not looked at,
    // since the failure text comes first.
    SearchEnded(byBytes, target, {}, NoThreadText());
  }
}

void TCurveTools::CancelSearch(const QString& why) {
  // With no search running, nothing is written, so an answer already in the dialog is not replaced
  // by a cancellation message.
  if (!search_) return;
  searchResults_.Cancel();
  Retire(search_);
  if (dialog_) {
    dialog_->SetRunning(false);
    dialog_->SetResult(why);
  }
}

void TCurveTools::SearchEnded(bool byBytes, double target, const judge::SearchResult& result,
                              const QString& failure) {
  // The thread may still be between sending this result and setting done, so the run is retired
  // and not joined here.
  Retire(search_);
  dialog_->SetRunning(false);
  dialog_->SetProgress(1.0);
  QString text;
  // Failure is tested first, because after an exception result is still in its default state and
  // says nothing about the picture.
  if (!failure.isEmpty()) {
    text = tr("探索できません: %1").arg(failure);
  } else if (!result.Found()) {
    text = byBytes ? tr("%1 バイト以下になる画質はありません。").arg(Grouped(target))
                   : tr("SSIMULACRA 2 が %1 以上になる画質はありません。").arg(target, 0, 'f', 1);
  } else {
    // For example 画質 82: 48,512 バイト (上限 50,000 バイト).
    text = byBytes ? tr("画質 %1: %2 バイト (上限 %3 バイト)").arg(result.quality).arg(Grouped(double(result.bytes)), Grouped(target))
                   : tr("画質 %1: SSIMULACRA 2 %2 (下限 %3)")
                         .arg(result.quality)
                         .arg(result.score, 0, 'f', 2)
                         .arg(target, 0, 'f', 1);
  }
  dialog_->SetResult(text);
  // The slider first: its change clears an earlier answer, not this one.
  if (result.Found()) form_.QualitySlider()->setValue(result.quality);
  // Failures and searches that found nothing are shown on the status line too, not just a quality
  // that was found.
  result_->setText(text);
  result_->show();
}
