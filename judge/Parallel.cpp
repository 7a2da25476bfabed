// SPDX-License-Identifier: GPL-3.0-or-later
#include "Parallel.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace judge {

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
  cv_.wait(lock, [&] { return generation_ != generation; });
  return answer_;
}

void RunCrew(int workers, Barrier& barrier, const std::function<void(int, int)>& body) {
  std::mutex mutex;
  std::condition_variable cv;
  int started = -1;  // the crew's size, once known
  std::exception_ptr error;
  auto run = [&](int worker) {
    try {
      int count;
      {
        std::unique_lock<std::mutex> lock(mutex);
        cv.wait(lock, [&] { return started >= 0; });
        count = started;
      }
      body(worker, count);
    } catch (...) {
      std::lock_guard<std::mutex> lock(mutex);
      if (!error) error = std::current_exception();
    }
  };
  std::vector<std::thread> helpers;
  helpers.reserve(std::max(0, workers - 1));
  for (int w = 1; w < workers; ++w) {
    try {
      helpers.emplace_back(run, w);
    } catch (const std::system_error&) {
      break;  // the threads that did start share the work
    }
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    started = static_cast<int>(helpers.size()) + 1;
    barrier.SetCount(started);
  }
  cv.notify_all();
  run(0);
  for (std::thread& helper : helpers) helper.join();
  if (error) std::rethrow_exception(error);
}

}  // namespace judge
