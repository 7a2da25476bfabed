// SPDX-License-Identifier: GPL-3.0-or-later
// Writing an output file so that no half-written file ever carries its final name:
// the bytes go to a temporary file beside it, renamed when complete. Ctrl+C or a kill
// (SIGTERM, SIGHUP) lets the writes under way complete, and nothing else starts.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Reasons.h"

namespace batch {

// Blocks SIGINT, SIGTERM, SIGHUP and SIGQUIT in the calling thread, and so in every
// thread it starts afterwards. Call before any thread starts: a signal that reached a
// worker would end the process while the others are making files.
void BlockStopSignals();

// Takes the signals BlockStopSignals blocked on a thread of its own. The first one
// calls stop (the batch is cancelled, the workers finish what they write and end);
// the program then reports and ends as the signal would have ended it. A second one
// ends the process at once, removing the temporary files being written.
class StopOnSignals {
 public:
  StopOnSignals();
  ~StopOnSignals();
  StopOnSignals(const StopOnSignals&) = delete;
  StopOnSignals& operator=(const StopOnSignals&) = delete;

  // What a signal does; called at once when one came before.
  void OnSignal(std::function<void()> stop);
  int Caught() const { return caught_.load(); }
  // Ends the process by the signal caught, as its default action does; returns when
  // none was.
  void EndByCaughtSignal();

 private:
  void Watch();

  std::mutex mutex_;
  std::function<void()> stop_;
  std::atomic<int> caught_{0};
  std::atomic<bool> quit_{false};
  std::thread thread_;
};

// Writes bytes as the file path. Without overwrite an existing file stays as it is,
// even one that appears while the bytes are written. slot (0 to kMaxJobs - 1) is the
// caller's own: one write at a time per slot. False with the reason.
bool WriteOutputFile(const std::string& path, const std::vector<uint8_t>& bytes, bool overwrite, int slot,
                     Why& reason);

}  // namespace batch
