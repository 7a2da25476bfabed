// SPDX-License-Identifier: GPL-3.0-or-later
// Threads that work through a picture together, meeting between phases.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>

#include "Scores.h"

namespace judge {

// The number of threads a computation steered by control asks for (0: every core).
int ThreadCount(const Control& control);

// Lets a crew of threads meet between phases. The last to arrive calls decide(); its
// answer (go on, or stop) is what Wait returns to every thread, so all of them leave
// together even if the condition changes meanwhile.
class Barrier {
 public:
  explicit Barrier(std::function<bool()> decide) : decide_(std::move(decide)) {}
  void SetCount(int count) { count_ = count; }
  bool Wait();

 private:
  std::function<bool()> decide_;
  std::mutex mutex_;
  std::condition_variable cv_;
  int count_ = 1, arrived_ = 0;
  long generation_ = 0;
  bool answer_ = true;
};

// Runs body(worker, workers) on up to `workers` threads of the shared pool, the
// calling thread being worker 0, and returns when all have finished. Fewer run when
// the pool has fewer idle or the system will not start more; the barrier is told how
// many before any begins. The first exception a body throws leaves this function
// afterwards.
void RunCrew(int workers, Barrier& barrier, const std::function<void(int worker, int workers)>& body);

}  // namespace judge
