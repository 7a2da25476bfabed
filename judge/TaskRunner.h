// SPDX-License-Identifier: GPL-3.0-or-later
// How Butteraugli's tiles meet threads: a list of tasks that a runner works through in
// the order the computation hands them out. The caller may pass a runner of its own;
// without one, ThreadTaskRunner serves.
#pragma once

#include <functional>

namespace judge {

// The work given to a runner. The computation keeps the order, so it can change while
// the runner works: next() returns the task to start now, or -1 once none is left or
// the work was cancelled. All three may be called from any worker thread at once.
struct TaskList {
  std::function<int()> next;
  std::function<void(int task)> run;
  std::function<void(int task)> finished;  // once run(task) has returned
};

// Runs next() → run → finished on up to `workers` threads until next() says -1, and
// returns only when every task it started has finished, so that nothing of the
// computation is used after it. The first exception a task throws stops the handing
// out and leaves the runner afterwards.
using TaskRunner = std::function<void(const TaskList& tasks, int workers)>;

// Threads of its own, the calling thread among them; fewer when the system will not
// start more (at worst the calling thread alone). Not the shared pool: a tile holds
// the library's memory (hundreds of megabytes) for seconds, and no thread may keep it
// once the run ends.
TaskRunner ThreadTaskRunner();

}  // namespace judge
