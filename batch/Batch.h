// SPDX-License-Identifier: GPL-3.0-or-later
// A batch encode: every input planned, read, encoded at the quality its choice finds,
// written safely and reported row by row. lumesa-cli's encode and the window's batch
// both run this, so they write the same bytes and report the same rows.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "BatchChoices.h"
#include "Encoder.h"
#include "JpegCodec.h"
#include "Plan.h"
#include "Reasons.h"
#include "Report.h"

namespace work {
class Pool;
}

namespace batch {

class PictureReader;

// Why the batch cannot start at all, with the exit status the command line gives
// (2 for a folder walk into itself, 1 for an unusable output folder); empty when
// it can.
Why BatchRefusal(const BatchChoices& choices, int& status);

struct BatchOutcome {
  Why why;  // empty when the JPEG was written
  Status Result() const { return StatusOf(why); }
  int64_t bytesIn = -1, bytesOut = -1;
  int quality = 0;
  jpegcodec::Subsampling subsampling = jpegcodec::Subsampling::S420;
  Scored scores;
  std::shared_ptr<const colour::ColourSpace> colour;  // as read; null when untagged
};

class EncodeBatch {
 public:
  struct Events {
    // On a worker, as it takes the input up.
    std::function<void(size_t index)> started;
    // On a worker, once the input's row is final; never for an input left by Cancel.
    std::function<void(size_t index)> finished;
    // From a worker or a search's threads: the share of the input done so far, 0 to 1,
    // as it is read, searched for and written. Shares may come out of order.
    std::function<void(size_t index, double share)> progress;
  };

  // Plans the jobs (a folder walk takes the reader's extensions); reading starts in Run.
  EncodeBatch(const BatchChoices& choices, PictureReader& reader);

  const std::vector<Job>& Jobs() const { return jobs_; }

  // Does every input on up to `workers` threads: a crew of its own, or one drawn
  // from pool when given. Returns when all are done or the batch was cancelled.
  void Run(int workers, const Events& events = {}, work::Pool* pool = nullptr);
  // From any thread: no input starts any more, and a running encode, search or score
  // stops at its next row. No output is left half written.
  void Cancel();
  bool Cancelled() const { return cancel_.load(std::memory_order_relaxed); }

  // The report's columns, and the row of a finished input in them.
  std::vector<std::string> Columns() const;
  std::vector<Cell> Row(size_t index) const;
  const BatchOutcome& Outcome(size_t index) const { return outcomes_[index]; }
  bool Finished(size_t index) const { return finished_[index].load(std::memory_order_acquire); }
  // The finished inputs' rows, in the order of the inputs.
  Report MakeReport() const;
  // Whether any finished input failed; a skipped one has not.
  bool AnyFailed() const;

 private:
  struct Left {};  // thrown out of an input the batch was cancelled in

  // A stretch of one input's progress: a step's own shares, 0 to 1, land in [from, to].
  struct Stretch {
    const std::function<void(double)>* report;
    double from = 0, to = 1;
    void operator()(double share) const;
    Stretch Part(double a, double b) const { return {report, At(a), At(b)}; }
    double At(double share) const { return from + (to - from) * share; }
  };

  void Work(size_t index, int slot, const Events& events);
  void Do(const Job& job, int slot, BatchOutcome& outcome, const Stretch& progress);
  bool Choose(const QImage& picture, const std::shared_ptr<const colour::ColourSpace>& colour,
              jpegcodec::Options& options, std::vector<uint8_t>& jpeg, int slot, Why& error,
              const Stretch& progress);
  bool Candidate(const QImage& picture, const std::shared_ptr<const colour::ColourSpace>& colour,
                 jpegcodec::Options& options, std::vector<uint8_t>& jpeg, double* score, int slot, Why& error,
                 const Stretch& progress);
  // The same for a format other than JPEG (in FormatSearch.cpp).
  bool ChooseInFormat(const QImage& picture, const std::shared_ptr<const colour::ColourSpace>& colour,
                      jpegcodec::Options& options, std::vector<uint8_t>& bytes, int slot, Why& error) const;
  bool ChooseQuality(const QImage& picture, const std::shared_ptr<const colour::ColourSpace>& colour,
                     jpegcodec::Options& options, int slot, Why& error, const Stretch& progress) const;
  // Stops the worker of slot at its next row: its input ran past --timeout.
  void Expire(int slot);

  const BatchChoices choices_;
  PictureReader& reader_;
  const std::vector<Job> jobs_;
  std::vector<BatchOutcome> outcomes_;
  std::unique_ptr<std::atomic<bool>[]> finished_;
  std::atomic<bool> cancel_{false};
  // One per worker, so Cancel reaches the encode each is running.
  jpegcodec::Watch watches_[kMaxJobs];
  // Per worker, what its searches and scores watch: set for all by Cancel, for one
  // by --timeout (then timedOut_ too).
  std::atomic<bool> stop_[kMaxJobs] = {};
  std::atomic<bool> timedOut_[kMaxJobs] = {};
  int threadsPerJob_ = 1;
};

}  // namespace batch
