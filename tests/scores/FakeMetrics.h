// SPDX-License-Identifier: GPL-3.0-or-later
// Stand-ins for the metrics, so that tests steer when a score runs, where and how long.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "ScoreRunner.h"

// Processes events until the condition holds (at most five seconds).
inline bool WaitFor(const std::function<bool()>& condition, int milliseconds = 5000) {
  QElapsedTimer timer;
  timer.start();
  while (!condition() && timer.elapsed() < milliseconds)
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  return condition();
}

// Where fake metrics wait until the test opens it. A cooperative wait gives up when
// the computation is cancelled, as the real metrics do between strips.
class Gate {
 public:
  void Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  void Pass(const judge::Control& control, bool cooperative) {
    ++waiting;
    std::unique_lock<std::mutex> lock(mutex_);
    while (!open_) {
      if (cooperative && control.Cancelled()) {
        --waiting;
        ++left;
        throw judge::Cancelled();
      }
      changed_.wait_for(lock, std::chrono::milliseconds(5));
    }
    --waiting;
    ++left;
  }
  std::atomic<int> waiting{0}, left{0};

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

// Metrics that answer at once with fixed values and note the threads they ran on.
struct ThreadLog {
  std::mutex mutex;
  std::set<std::thread::id> threads;
  std::atomic<int> calls{0};
  void Note() {
    std::lock_guard<std::mutex> lock(mutex);
    threads.insert(std::this_thread::get_id());
    ++calls;
  }
};

inline ScoreMetrics QuickMetrics(std::shared_ptr<ThreadLog> log) {
  ScoreMetrics metrics;
  metrics.ssimulacra2 = [log](const QImage&, const QImage&, const judge::Control& control) {
    log->Note();
    control.Report(0.5);
    return 88.5;
  };
  metrics.psnr = [log](const QImage&, const QImage&, const judge::Control&) {
    log->Note();
    return 31.0;
  };
  metrics.butteraugli = [log](const QImage& a, const QImage&, const judge::Control&,
                              const judge::ButteraugliTiling&) {
    log->Note();
    judge::ButteraugliResult result;
    result.max = 1.25;
    result.norm3 = 0.5;
    result.width = a.width();
    result.height = a.height();
    result.map.assign(size_t(a.width()) * a.height(), 0.25f);
    return result;
  };
  return metrics;
}
