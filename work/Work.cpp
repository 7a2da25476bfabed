// SPDX-License-Identifier: GPL-3.0-or-later
#include "Work.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <vector>

namespace work {

namespace {
// Runs parallel work on reusable helper threads and filters out results of superseded runs. Run
// deals out task indexes to a crew; Crew reserves idle helpers, queues an assignment for each and
// works beside them, while every helper sits in Impl::Loop taking assignments. The pool's mutex
// guards the queue and the counts, and each crew has its own mutex for its end and its first
// error. Latest works apart from the pool: it numbers its runs and compares the numbers when a
// result is sent and again when it arrives.
std::atomic<bool> g_failStarts{false};
}  // namespace

// hardware_concurrency may return 0 when the number is unknown.
int Cores() { return static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); }

std::thread StartThread(std::function<void()> body) {
  if (g_failStarts.load()) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  return std::thread(std::move(body));
}

void testing::FailThreadStarts(bool fail) { g_failStarts = fail; }

// ---- the pool ----

namespace {
// One crew's shared state: its body and how many of its helpers are still at work.
struct CrewState {
  const std::function<void(int, int)>* body = nullptr;
  int workers = 1;
  std::mutex mutex;
  std::condition_variable ended;
  int running = 0;
  std::exception_ptr error;

  // Nothing a body throws gets past here. An exception leaving a helper's thread function would
  // end the process, and one leaving worker 0 would skip the wait in Crew.
  void Work(int worker) {
    try {
      (*body)(worker, workers);
    } catch (...) {
      const std::lock_guard<std::mutex> lock(mutex);
      if (!error) error = std::current_exception();
    }
  }
};
}  // namespace

struct Pool::Impl {
  struct Assignment {
    CrewState* crew;
    int worker;
  };
  std::mutex mutex;
  std::condition_variable wake;
  int capacity = 0;
  std::vector<std::thread> threads;
  int free = 0;  // helpers waiting and not yet spoken for
  std::deque<Assignment> queue;
  bool closing = false;

  void Loop() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      wake.wait(lock, [&] { return closing || !queue.empty(); });
      // An empty queue here means the pool is closing; assignments still queued at that moment are
      // run first.
      if (queue.empty()) return;
      const Assignment a = queue.front();
      queue.pop_front();
      lock.unlock();
      a.crew->Work(a.worker);
      {
        const std::lock_guard<std::mutex> crewLock(a.crew->mutex);
        // The crew lives on the stack of Crew, which may return as soon as this lock is released.
        // So the notification is sent under the lock, and the crew is not touched afterwards.
        if (--a.crew->running == 0) a.crew->ended.notify_all();
      }
      lock.lock();
      ++free;
    }
  }
};

Pool::Pool(int helpers) : impl_(std::make_shared<Impl>()) { impl_->capacity = std::max(0, helpers); }

Pool::~Pool() {
  {
    const std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->closing = true;
  }
  impl_->wake.notify_all();
  for (std::thread& thread : impl_->threads) thread.join();
}

Pool& Pool::Shared() {
  static Pool* shared = new Pool(Cores() - 1);
  return *shared;
}

void Pool::Crew(int want, const std::function<void(int, int)>& body, const std::function<void(int)>& ready) {
  CrewState crew;
  crew.body = &body;
  Impl& impl = *impl_;
  std::vector<Impl::Assignment> assignments;
  {
    std::unique_lock<std::mutex> lock(impl.mutex);
    const int helpers = std::max(0, want - 1);
    // Threads are started only when too few are free. With capacity 3 and one helper busy, a want
    // of 4 starts or reuses two and gives a crew of 3.
    while (impl.free < helpers && int(impl.threads.size()) < impl.capacity) {
      try {
        impl.threads.push_back(StartThread([&impl] { impl.Loop(); }));
        ++impl.free;
      } catch (const std::system_error&) {
        break;  // the crew makes do with the helpers there are
      }
    }
    const int taken = std::min(helpers, impl.free);
    // Helpers are reserved under the same lock that counted them, so two crews cannot claim one
    // helper. Each assignment thus has a thread to run it, which bodies that wait for one another
    // depend on.
    impl.free -= taken;
    crew.workers = taken + 1;
    crew.running = taken;
    for (int w = 1; w <= taken; ++w) assignments.push_back({&crew, w});
  }
  if (ready) ready(crew.workers);
  if (!assignments.empty()) {
    {
      const std::lock_guard<std::mutex> lock(impl.mutex);
      impl.queue.insert(impl.queue.end(), assignments.begin(), assignments.end());
    }
    impl.wake.notify_all();
  }
  crew.Work(0);
  {
    std::unique_lock<std::mutex> lock(crew.mutex);
    // Helpers still use crew and body, so this wait must come before any return or rethrow.
    crew.ended.wait(lock, [&] { return crew.running == 0; });
  }
  if (crew.error) std::rethrow_exception(crew.error);
}

bool Pool::Run(int count, const std::function<void(int)>& task, const std::atomic<bool>* cancel,
               const std::function<void(int)>& finished, int want) {
  if (count <= 0) return true;
  std::atomic<int> next{0}, ran{0};
  std::atomic<bool> stop{false};
  const int crew = std::min(count, want > 0 ? want : Cores());
  Crew(crew, [&](int, int) {
    for (;;) {
      if (stop.load() || (cancel && cancel->load(std::memory_order_relaxed))) return;
      // Each index is handed out once; a worker that draws one past the end leaves.
      const int index = next.fetch_add(1);
      if (index >= count) return;
      try {
        task(index);
      } catch (...) {
        // Stops the other workers before their next task; the rethrown exception is kept by
        // CrewState::Work.
        stop = true;
        throw;
      }
      ++ran;
      if (finished) finished(index);
    }
  });
  // Counts tasks that returned, so a cancel set during the last one still gives true.
  return ran.load() == count;
}

// ---- late results ----

struct LatestState {
  std::mutex mutex;
  Latest::Post post;
  std::atomic<uint64_t> newest{0};
  bool closed = false;
};

Latest::Latest(Post post) : state_(std::make_shared<LatestState>()) { state_->post = std::move(post); }

Latest::~Latest() { Close(); }

Latest::Run Latest::Begin() {
  // Cancel raises the number first, so the run gets a fresh one: the first Begin yields 1, the
  // next 2.
  Cancel();
  Run run;
  run.state_ = state_;
  run.cancel_ = cancel_ = std::make_shared<std::atomic<bool>>(false);
  run.generation_ = state_->newest.load();
  return run;
}

void Latest::Cancel() {
  ++state_->newest;
  if (cancel_) cancel_->store(true);
  cancel_.reset();
}

void Latest::Close() {
  Cancel();
  const std::lock_guard<std::mutex> lock(state_->mutex);
  state_->closed = true;
}

bool Latest::IsNewest(const Run& run) const {
  // Comparing the state rejects a run of another Latest that happens to carry the same number.
  return run.state_ == state_ && run.generation_ == state_->newest.load() && !run.Cancelled();
}

void Latest::Run::Send(std::function<void()> call) const {
  if (!state_) return;
  // Under the lock the owner cannot finish closing, so its object is still there to
  // take the call; once closed, nothing more is posted.
  const std::lock_guard<std::mutex> lock(state_->mutex);
  if (state_->closed || generation_ != state_->newest.load()) return;
  // The posted call shares ownership of the state, so it can still check it after the Latest is
  // gone.
  state_->post([state = state_, generation = generation_, call = std::move(call)] {
    if (generation == state->newest.load() && !state->closed) call();
  });
}

}  // namespace work
