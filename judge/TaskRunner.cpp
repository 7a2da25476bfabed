// SPDX-License-Identifier: GPL-3.0-or-later
#include "TaskRunner.h"

#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "Work.h"

namespace judge {

// Why not the pool: see the header.
TaskRunner ThreadTaskRunner() {
  return [](const TaskList& tasks, int workers) {
    std::atomic<bool> failed{false};
    std::mutex mutex;
    std::exception_ptr error;
    const auto body = [&] {
      try {
        // Testing failed before calling next() means that after a throw no worker asks for another
        // task, while those already running go on to their end. Zero is a valid task; a negative
        // number ends the loop.
        for (int task; !failed && (task = tasks.next()) >= 0;) {
          tasks.run(task);
          tasks.finished(task);
        }
      } catch (...) {
        failed = true;
        std::lock_guard<std::mutex> lock(mutex);
        if (!error) error = std::current_exception();
      }
    };
    std::vector<std::thread> helpers;
    // Counting starts at 1 because the calling thread runs body itself below.
    for (int w = 1; w < workers; ++w) {
      try {
        helpers.push_back(work::StartThread(body));
      } catch (const std::system_error&) {
        break;  // the threads that did start share the tiles
      }
    }
    body();
    // The helpers use this call's locals by reference, so all must be joined before it returns or
    // rethrows.
    for (std::thread& helper : helpers) helper.join();
    if (error) std::rethrow_exception(error);
  };
}

}  // namespace judge
