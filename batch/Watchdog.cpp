// SPDX-License-Identifier: GPL-3.0-or-later
#include "Watchdog.h"

#include <chrono>
#include <cmath>

namespace batch {

namespace {
int64_t Now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

Watchdog::Watchdog(double seconds, int slots, std::function<void(int)> expire)
    : limitNs_(seconds > 0 ? static_cast<int64_t>(std::ceil(seconds * 1e9)) : 0),
      slots_(slots),
      expire_(std::move(expire)),
      started_(new std::atomic<int64_t>[static_cast<size_t>(slots)]) {
  for (int i = 0; i < slots_; ++i) started_[i].store(0);
  if (limitNs_ > 0) thread_ = std::thread([this] { Watch(); });
}

Watchdog::~Watchdog() {
  if (!thread_.joinable()) return;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void Watchdog::Start(int slot) {
  if (limitNs_ > 0) started_[slot].store(Now());
}

void Watchdog::Stop(int slot) { started_[slot].store(0); }

void Watchdog::Watch() {
  // A tenth of the limit, within 10 ms and a second: late by at most that.
  const auto step = std::chrono::nanoseconds(std::min<int64_t>(std::max<int64_t>(limitNs_ / 10, 10000000), 1000000000));
  std::unique_lock<std::mutex> lock(mutex_);
  while (!wake_.wait_for(lock, step, [this] { return ending_; })) {
    const int64_t now = Now();
    for (int slot = 0; slot < slots_; ++slot) {
      int64_t started = started_[slot].load();
      // Exchanged, so an input expires once however long it takes to stop.
      if (started != 0 && now - started > limitNs_ && started_[slot].compare_exchange_strong(started, 0))
        expire_(slot);
    }
  }
}

}  // namespace batch
