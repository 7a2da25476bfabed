// SPDX-License-Identifier: GPL-3.0-or-later
// What a batch run under a job runner adds to the batch's choices: its share of the
// inputs, the inputs an earlier run did, and limits for shared machines.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Plan.h"
#include "Shard.h"

namespace batch {

struct PipelineChoices {
  Shard shard;
  // A JPEG not smaller than its source is not written; its row says not-smaller.
  bool skipLarger = false;
  int64_t maxPixels = 0;  // pictures with more are refused; 0: no limit
  double timeout = 0;     // seconds of work on one picture before it is given up; 0: none
  // True for an input an earlier run did (--resume): it is left out. Null: none is.
  std::function<bool(const Job&)> doneBefore;
};

// The planned jobs this run works: its shard's, less those done before.
std::vector<Job> JobsOfThisRun(std::vector<Job> jobs, const PipelineChoices& pipeline);

// Why a picture of this size is refused under --max-pixels limit (0: none); empty
// when it is not.
Why OverPixelLimit(int64_t width, int64_t height, int64_t limit);
// The same from the file's header, before the picture is decoded and takes its
// memory; empty when the header tells no size (plug-in formats: checked once read).
Why OverPixelLimit(const std::string& path, int64_t limit);

}  // namespace batch
