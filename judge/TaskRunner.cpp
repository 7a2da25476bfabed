// SPDX-License-Identifier: GPL-3.0-or-later
#include "TaskRunner.h"

#include <atomic>

#include "Parallel.h"

namespace judge {

TaskRunner ThreadTaskRunner() {
  return [](const TaskList& tasks, int workers) {
    std::atomic<bool> failed{false};
    Barrier unused([] { return true; });
    RunCrew(workers, unused, [&](int, int) {
      try {
        for (int task; !failed && (task = tasks.next()) >= 0;) {
          tasks.run(task);
          tasks.finished(task);
        }
      } catch (...) {
        failed = true;
        throw;
      }
    });
  };
}

}  // namespace judge
