// SPDX-License-Identifier: GPL-3.0-or-later
// --timeout: gives up a worker's input once it has been worked on for too long. A
// thread of its own looks at the workers' clocks a few times a second and calls
// expire(slot) once for an input past its time; the worker then stops at its next row.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace batch {

class Watchdog {
 public:
  // No thread and no calls for seconds <= 0.
  Watchdog(double seconds, int slots, std::function<void(int slot)> expire);
  ~Watchdog();
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  // The worker of slot takes up an input, or is done with it.
  void Start(int slot);
  void Stop(int slot);

 private:
  void Watch();

  const int64_t limitNs_;
  const int slots_;
  const std::function<void(int)> expire_;
  std::unique_ptr<std::atomic<int64_t>[]> started_;  // steady clock, ns; 0: idle
  std::mutex mutex_;
  std::condition_variable wake_;
  bool ending_ = false;
  std::thread thread_;
};

}  // namespace batch
