// SPDX-License-Identifier: GPL-3.0-or-later
// Background work, one way for the whole program: a pool of helper threads sized to
// the cores that every parallel computation draws from (so two features running at
// once share the cores instead of each taking all of them), cancellation by a flag
// the work checks between rows or tiles, and Latest, which drops the results of a run
// that a newer request replaced. A thread that cannot start is never fatal: a crew
// runs with the threads it got, the calling thread at least; StartThread throws
// std::system_error for its caller to report. Knows no toolkit.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

namespace work {

// The machine's cores, at least 1.
int Cores();

// Starts a thread running body; throws std::system_error when none can start. Every
// thread the program starts for its work comes from here.
std::thread StartThread(std::function<void()> body);

namespace testing {
// While set, every StartThread fails as a system out of threads makes it fail.
void FailThreadStarts(bool fail);
}  // namespace testing

class Pool {
 public:
  // Up to `helpers` threads, started when first needed.
  explicit Pool(int helpers);
  // Waits for the helpers to end their current crews.
  ~Pool();
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  // The program's pool: one helper fewer than the cores, beside the thread that asks.
  // Never destroyed (a run that cannot be stopped may still hold a helper at exit).
  static Pool& Shared();

  // Runs body(worker, workers) on the calling thread (worker 0) and on up to want - 1
  // idle helpers, all at the same time, so the crew may wait for one another. ready
  // (when given) hears the crew's size on the calling thread before any body starts.
  // Returns when every body has returned, then rethrows the first exception one threw.
  void Crew(int want, const std::function<void(int worker, int workers)>& body,
            const std::function<void(int workers)>& ready = {});

  // Runs task(0) … task(count - 1), taken in that order by a crew of up to want
  // threads (0: one per core); finished(i) follows each task that returned, on its
  // thread. No task starts once *cancel is set or a task has thrown. True when every
  // task ran; the first exception is rethrown after the crew has stopped.
  bool Run(int count, const std::function<void(int index)>& task, const std::atomic<bool>* cancel = nullptr,
           const std::function<void(int index)>& finished = {}, int want = 0);

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

struct LatestState;

// Where one feature's background runs send their results: only the newest run is
// heard. Begin cancels the run before it; a result sent by a run that is no longer
// the newest, or after Close, is dropped, both when sent and when it arrives.
class Latest {
 public:
  using Post = std::function<void(std::function<void()>)>;
  // post hands a call to the owner's thread (a queued call into its object).
  explicit Latest(Post post);
  // Closes.
  ~Latest();
  Latest(const Latest&) = delete;
  Latest& operator=(const Latest&) = delete;

  class Run {
   public:
    Run() = default;
    // The flag the run's work checks; set when a newer run begins or on Cancel.
    const std::atomic<bool>* CancelFlag() const { return cancel_.get(); }
    bool Cancelled() const { return !cancel_ || cancel_->load(std::memory_order_relaxed); }
    // Has call run on the owner's thread, if this run is still the newest then.
    void Send(std::function<void()> call) const;

   private:
    friend class Latest;
    std::shared_ptr<LatestState> state_;
    std::shared_ptr<std::atomic<bool>> cancel_;
    uint64_t generation_ = 0;
  };

  Run Begin();
  // The newest run is cancelled and heard no more.
  void Cancel();
  // Nothing is heard any more: the first thing the owner's destructor does.
  void Close();
  // Whether run is the newest and not cancelled (on the owner's thread).
  bool IsNewest(const Run& run) const;

 private:
  std::shared_ptr<LatestState> state_;
  std::shared_ptr<std::atomic<bool>> cancel_;
};

}  // namespace work
