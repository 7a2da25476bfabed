// SPDX-License-Identifier: GPL-3.0-or-later
#include "ScoreRunner.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

// One worker thread running jobs one after another. Each owner has at most one job
// waiting: a newer one takes its place, as only the latest preview matters.
class TScoreLane {
 public:
  using Work = std::function<void()>;

  ~TScoreLane() { Close(std::chrono::milliseconds(0)); }

  void Submit(const void* owner, Work work) {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    if (shared_->closed) return;
    auto& waiting = shared_->waiting;
    waiting.erase(
        std::remove_if(waiting.begin(), waiting.end(), [&](const auto& w) { return w.first == owner; }),
        waiting.end());
    waiting.emplace_back(owner, std::move(work));
    if (!shared_->started) {
      shared_->started = true;
      std::thread(Loop, shared_).detach();
    }
    shared_->wake.notify_all();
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

struct TScoreRunner::Mailbox {
  std::mutex mutex;
  TScoreRunner* owner = nullptr;
};

struct TScoreRunner::Job {
  ScoreMetrics metrics;
  std::shared_ptr<Mailbox> mailbox;
  uint64_t generation = 0;
  QImage original;
  QImage distorted;
  std::shared_ptr<std::atomic<bool>> cancel;
  std::shared_ptr<const judge::TileOrder> order;
};

TScoreRunner::TScoreRunner(ScoreMetrics metrics, QObject* parent)
    : QObject(parent),
      metrics_(std::move(metrics)),
      mailbox_(std::make_shared<Mailbox>()),
      fast_(std::make_unique<TScoreLane>()) {
  mailbox_->owner = this;
}

TScoreRunner::~TScoreRunner() {
  Cancel();
  {
    std::lock_guard<std::mutex> lock(mailbox_->mutex);
    mailbox_->owner = nullptr;
  }
  fast_->Close(kCloseWait);
  ButteraugliLane().Finish(this);
}

void TScoreRunner::Post(const std::shared_ptr<Mailbox>& mailbox, uint64_t generation,
                        std::function<void(TScoreRunner&)> deliver) {
  // Under the lock the owner cannot be destroyed; once it is, the queued call goes
  // with it.
  std::lock_guard<std::mutex> lock(mailbox->mutex);
  TScoreRunner* owner = mailbox->owner;
  if (!owner) return;
  QMetaObject::invokeMethod(
      owner,
      [owner, generation, deliver = std::move(deliver)] {
        if (owner->generation_ == generation) deliver(*owner);
      },
      Qt::QueuedConnection);
}

std::shared_ptr<TScoreRunner::Job> TScoreRunner::MakeJob(
    const std::shared_ptr<std::atomic<bool>>& cancel) const {
  auto job = std::make_shared<Job>();
  job->metrics = metrics_;
  job->mailbox = mailbox_;
  job->generation = generation_;
  job->original = original_;
  job->distorted = distorted_;
  job->cancel = cancel;
  job->order = order_;
  return job;
}

void TScoreRunner::Start(const QImage& original, const QImage& distorted, bool butteraugli) {
  Cancel();
  original_ = original;
  distorted_ = distorted;
  fastCancel_ = std::make_shared<std::atomic<bool>>(false);
  fast_->Submit(this, [job = MakeJob(fastCancel_)] { RunFast(*job); });
  if (butteraugli) StartButteraugli();
}

void TScoreRunner::StartButteraugli() {
  if (distorted_.isNull()) return;
  if (butteraugliCancel_) butteraugliCancel_->store(true);
  butteraugliCancel_ = std::make_shared<std::atomic<bool>>(false);
  ButteraugliLane().Submit(this, [job = MakeJob(butteraugliCancel_)] { RunButteraugli(*job); });
}

void TScoreRunner::Cancel() {
  ++generation_;
  for (const auto& flag : {fastCancel_, butteraugliCancel_})
    if (flag) flag->store(true);
  fast_->Drop(this);
  ButteraugliLane().Drop(this);
  original_ = QImage();
  distorted_ = QImage();
}

void TScoreRunner::SetView(std::vector<QRect> visible) { order_->Prefer(std::move(visible)); }

void TScoreRunner::RunFast(const Job& job) {
  judge::Control control;
  control.cancel = job.cancel.get();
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
        Post(job.mailbox, job.generation, [percent](TScoreRunner& r) { emit r.Progress(percent / 100.0); });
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
      Post(job.mailbox, job.generation, [metric, value](TScoreRunner& r) { emit r.Scored(metric, value); });
    } catch (const judge::Cancelled&) {
      return;
    } catch (const std::exception& e) {
      const QString reason = QString::fromUtf8(e.what());
      Post(job.mailbox, job.generation, [metric, reason](TScoreRunner& r) { emit r.Failed(metric, reason); });
    }
  }
}

void TScoreRunner::RunButteraugli(const Job& job) {
  judge::Control control;
  control.cancel = job.cancel.get();
  // A job that waited behind another window's may be stale by now.
  if (control.Cancelled()) return;
  judge::ButteraugliTiling tiling;
  tiling.order = job.order;
  tiling.tileDone = [&job](const QRect& rect, const std::vector<float>& map) {
    auto part = std::make_shared<const std::vector<float>>(map);
    Post(job.mailbox, job.generation, [rect, part](TScoreRunner& r) { emit r.ButteraugliTile(rect, part); });
  };
  try {
    auto result = std::make_shared<const judge::ButteraugliResult>(
        job.metrics.butteraugli(job.original, job.distorted, control, tiling));
    if (control.Cancelled()) return;
    Post(job.mailbox, job.generation, [result](TScoreRunner& r) { emit r.ButteraugliScored(result); });
  } catch (const judge::Cancelled&) {
  } catch (const std::exception& e) {
    const QString reason = QString::fromUtf8(e.what());
    Post(job.mailbox, job.generation,
         [reason](TScoreRunner& r) { emit r.Failed(ScoreMetric::Butteraugli, reason); });
  }
}
