// SPDX-License-Identifier: GPL-3.0-or-later
#include "ScoreRunner.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <system_error>
#include <utility>

#include "OneSpace.h"

// One worker thread running jobs one after another. Each owner has at most one job
// waiting: a newer one takes its place, as only the latest preview matters.
class TScoreLane {
 public:
  using Work = std::function<void()>;

  ~TScoreLane() { Close(std::chrono::milliseconds(0)); }

  // False when the lane's worker cannot start; the work is then not kept.
  bool Submit(const void* owner, Work work) {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    if (shared_->closed) return true;
    auto& waiting = shared_->waiting;
    waiting.erase(
        std::remove_if(waiting.begin(), waiting.end(), [&](const auto& w) { return w.first == owner; }),
        waiting.end());
    if (!shared_->started) {
      try {
        work::StartThread([shared = shared_] { Loop(shared); }).detach();
      } catch (const std::system_error&) {
        return false;  // the next job tries again
      }
      shared_->started = true;
    }
    waiting.emplace_back(owner, std::move(work));
    shared_->wake.notify_all();
    return true;
  }

  void Drop(const void* owner) {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    auto& waiting = shared_->waiting;
    waiting.erase(
        std::remove_if(waiting.begin(), waiting.end(), [&](const auto& w) { return w.first == owner; }),
        waiting.end());
  }

  // Drops the owner's waiting job and waits until its running one, if any, has
  // returned and let go of what it held.
  void Finish(const void* owner) {
    Drop(owner);
    std::unique_lock<std::mutex> lock(shared_->mutex);
    shared_->idle.wait(lock, [&] { return shared_->current != owner; });
  }

  // Ends the worker once its current job returns, waiting at most `wait` for that;
  // a job still running then finishes on its own (it holds all it needs).
  void Close(std::chrono::milliseconds wait) {
    std::unique_lock<std::mutex> lock(shared_->mutex);
    shared_->closed = true;
    shared_->waiting.clear();
    shared_->wake.notify_all();
    shared_->idle.wait_for(lock, wait, [&] { return !shared_->busy; });
  }

 private:
  struct Shared {
    std::mutex mutex;
    std::condition_variable wake, idle;
    std::deque<std::pair<const void*, Work>> waiting;
    bool started = false, closed = false, busy = false;
    const void* current = nullptr;  // whose job runs
  };

  static void Loop(std::shared_ptr<Shared> shared) {
    std::unique_lock<std::mutex> lock(shared->mutex);
    for (;;) {
      shared->wake.wait(lock, [&] { return shared->closed || !shared->waiting.empty(); });
      if (shared->closed) break;
      Work work = std::move(shared->waiting.front().second);
      shared->current = shared->waiting.front().first;
      shared->waiting.pop_front();
      shared->busy = true;
      lock.unlock();
      try {
        work();
      } catch (...) {
        // A job reports its own failures; anything else must not end the worker.
      }
      work = nullptr;  // its pictures go here, not under the lock
      lock.lock();
      shared->busy = false;
      shared->current = nullptr;
      shared->idle.notify_all();
    }
  }

  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

namespace {
// Never destroyed: it may serve windows until the process ends.
TScoreLane& ButteraugliLane() {
  static TScoreLane* lane = new TScoreLane;
  return *lane;
}

// How long a closing window waits for its worker to notice the cancel.
constexpr std::chrono::milliseconds kCloseWait(1000);
}  // namespace

ScoreMetrics ScoreMetrics::Judge() {
  ScoreMetrics metrics;
  metrics.ssimulacra2 = [](const QImage& a, const QImage& b, const judge::Control& c) {
    return judge::Ssimulacra2(a, b, c);
  };
  metrics.psnr = [](const QImage& a, const QImage& b, const judge::Control& c) {
    return judge::Psnr(a, b, c);
  };
  metrics.butteraugli = [](const QImage& a, const QImage& b, const judge::Control& c,
                           const judge::ButteraugliTiling& tiling) {
    return judge::Butteraugli(a, b, c, tiling);
  };
  return metrics;
}

struct TScoreRunner::Job {
  ScoreMetrics metrics;
  TScoreRunner* owner = nullptr;  // reached only through run.Send
  work::Latest::Run run;
  QImage original;
  QImage distorted;
  std::shared_ptr<const colour::ColourSpace> colour;
  std::optional<std::shared_ptr<const colour::ColourSpace>> distortedColour;  // when not colour
  const std::atomic<bool>* cancel = nullptr;
  std::shared_ptr<std::atomic<bool>> ownCancel;  // Butteraugli's, which a new request replaces
  std::shared_ptr<const judge::TileOrder> order;
};

TScoreRunner::TScoreRunner(ScoreMetrics metrics, QObject* parent)
    : QObject(parent),
      metrics_(std::move(metrics)),
      results_([this](std::function<void()> call) {
        QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
      }),
      fast_(std::make_unique<TScoreLane>()) {}

TScoreRunner::~TScoreRunner() {
  Cancel();
  results_.Close();
  fast_->Close(kCloseWait);
  ButteraugliLane().Finish(this);
}

void TScoreRunner::Post(const Job& job, std::function<void(TScoreRunner&)> deliver) {
  job.run.Send([owner = job.owner, deliver = std::move(deliver)] { deliver(*owner); });
}

std::shared_ptr<TScoreRunner::Job> TScoreRunner::MakeJob(const std::atomic<bool>* cancel) const {
  auto job = std::make_shared<Job>();
  job->metrics = metrics_;
  job->owner = const_cast<TScoreRunner*>(this);
  job->run = run_;
  job->original = original_;
  job->distorted = distorted_;
  job->colour = colour_;
  job->distortedColour = distortedColour_;
  job->cancel = cancel;
  job->order = order_;
  return job;
}

void TScoreRunner::StartFailed(const std::shared_ptr<Job>& job, std::initializer_list<ScoreMetric> metrics) {
  const QString reason = tr("作業用のスレッドを開始できません");
  for (const ScoreMetric metric : metrics)
    Post(*job, [metric, reason](TScoreRunner& r) { emit r.Failed(metric, reason); });
}

void TScoreRunner::Start(const QImage& original, const QImage& distorted, bool butteraugli,
                         std::shared_ptr<const colour::ColourSpace> colour,
                         std::optional<std::shared_ptr<const colour::ColourSpace>> distortedColour) {
  Cancel();
  original_ = original;
  distorted_ = distorted;
  colour_ = std::move(colour);
  distortedColour_ = std::move(distortedColour);
  run_ = results_.Begin();
  const std::shared_ptr<Job> job = MakeJob(run_.CancelFlag());
  if (!fast_->Submit(this, [job] { RunFast(*job); })) StartFailed(job, {ScoreMetric::Psnr, ScoreMetric::Ssimulacra2});
  if (butteraugli) StartButteraugli();
}

void TScoreRunner::StartButteraugli() {
  if (distorted_.isNull()) return;
  if (butteraugliCancel_) butteraugliCancel_->store(true);
  butteraugliCancel_ = std::make_shared<std::atomic<bool>>(false);
  const std::shared_ptr<Job> job = MakeJob(butteraugliCancel_.get());
  job->ownCancel = butteraugliCancel_;
  if (!ButteraugliLane().Submit(this, [job] { RunButteraugli(*job); })) StartFailed(job, {ScoreMetric::Butteraugli});
}

void TScoreRunner::Cancel() {
  results_.Cancel();
  if (butteraugliCancel_) butteraugliCancel_->store(true);
  fast_->Drop(this);
  ButteraugliLane().Drop(this);
  original_ = QImage();
  distorted_ = QImage();
  colour_.reset();
  distortedColour_.reset();
}

void TScoreRunner::SetView(std::vector<QRect> visible) { order_->Prefer(std::move(visible)); }

// The pictures in one space: a JPEG file of a space of its own is compared as a
// screen shows both. On the worker, as the conversion of a large picture takes time.
bool TScoreRunner::InOneSpace(Job& job, std::initializer_list<ScoreMetric> metrics) {
  if (!job.distortedColour) return true;
  PictureInSpace a{job.original, job.colour}, b{job.distorted, *job.distortedColour};
  try {
    IntoOneSpace(a, b);
  } catch (const std::exception& e) {
    const QString reason = QString::fromUtf8(e.what());
    for (const ScoreMetric metric : metrics)
      Post(job, [metric, reason](TScoreRunner& r) { emit r.Failed(metric, reason); });
    return false;
  }
  job.original = a.image;
  job.distorted = b.image;
  job.colour = a.space;
  job.distortedColour.reset();
  return true;
}

void TScoreRunner::RunFast(Job& job) {
  if (!InOneSpace(job, {ScoreMetric::Psnr, ScoreMetric::Ssimulacra2})) return;
  judge::Control control;
  control.cancel = job.cancel;
  control.colour = job.colour;
  // The progress shown is SSIMULACRA 2's, the long one: PSNR's own would reach 100%
  // first and leave it there for the whole of SSIMULACRA 2.
  judge::Control quiet = control;
  auto reported = std::make_shared<std::atomic<int>>(-1);
  control.progress = [&job, reported](double fraction) {
    // Called from several threads at once; only a new whole percent is sent.
    const int percent = std::clamp(static_cast<int>(fraction * 100), 0, 100);
    int last = reported->load();
    while (percent > last) {
      if (reported->compare_exchange_weak(last, percent)) {
        Post(job, [percent](TScoreRunner& r) { emit r.Progress(percent / 100.0); });
        return;
      }
    }
  };

  // PSNR first: it takes a moment, SSIMULACRA 2 takes seconds on a large picture.
  for (const ScoreMetric metric : {ScoreMetric::Psnr, ScoreMetric::Ssimulacra2}) {
    if (control.Cancelled()) return;
    const auto& score = metric == ScoreMetric::Psnr ? job.metrics.psnr : job.metrics.ssimulacra2;
    try {
      const double value = score(job.original, job.distorted, metric == ScoreMetric::Psnr ? quiet : control);
      if (control.Cancelled()) return;
      Post(job, [metric, value](TScoreRunner& r) { emit r.Scored(metric, value); });
    } catch (const judge::Cancelled&) {
      return;
    } catch (const std::exception& e) {
      const QString reason = QString::fromUtf8(e.what());
      Post(job, [metric, reason](TScoreRunner& r) { emit r.Failed(metric, reason); });
    }
  }
}

void TScoreRunner::RunButteraugli(Job& job) {
  if (!InOneSpace(job, {ScoreMetric::Butteraugli})) return;
  judge::Control control;
  control.cancel = job.cancel;
  control.colour = job.colour;
  // A job that waited behind another window's may be stale by now.
  if (control.Cancelled()) return;
  judge::ButteraugliTiling tiling;
  tiling.order = job.order;
  tiling.tileDone = [&job](const QRect& rect, const std::vector<float>& map) {
    auto part = std::make_shared<const std::vector<float>>(map);
    Post(job, [rect, part](TScoreRunner& r) { emit r.ButteraugliTile(rect, part); });
  };
  try {
    auto result = std::make_shared<const judge::ButteraugliResult>(
        job.metrics.butteraugli(job.original, job.distorted, control, tiling));
    if (control.Cancelled()) return;
    Post(job, [result](TScoreRunner& r) { emit r.ButteraugliScored(result); });
  } catch (const judge::Cancelled&) {
  } catch (const std::exception& e) {
    const QString reason = QString::fromUtf8(e.what());
    Post(job, [reason](TScoreRunner& r) { emit r.Failed(ScoreMetric::Butteraugli, reason); });
  }
}
