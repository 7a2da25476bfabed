// SPDX-License-Identifier: GPL-3.0-or-later
#include "Parallel.h"

#include <algorithm>
#include <thread>

#include "Work.h"

namespace judge {

// Settles how many threads to ask for and keeps a crew in step, with the barrier's count set
// through the pool's callback.
int ThreadCount(const Control& control) {
  if (control.threads > 0) return control.threads;
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

bool Barrier::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  const long generation = generation_;
  if (++arrived_ == count_) {
    answer_ = decide_();
    arrived_ = 0;
    ++generation_;
    cv_.notify_all();
    return answer_;
  }
  // Waiting on the generation, not on arrived_, holds even when released threads are already
  // arriving for the next phase.
  cv_.wait(lock, [&] { return generation_ != generation; });
  return answer_;
}

void RunCrew(int workers, Barrier& barrier, const std::function<void(int, int)>& body) {
  work::Pool::Shared().Crew(workers, body, [&barrier](int count) { barrier.SetCount(count); });
}

}  // namespace judge
