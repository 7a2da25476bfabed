// SPDX-License-Identifier: GPL-3.0-or-later
#include "Pipeline.h"

#include <QImageReader>
#include <QString>
#include <algorithm>
#include <utility>

namespace batch {

// The shard is taken from the full plan before finished jobs are dropped, so what earlier runs did
// cannot change the list that is split.
std::vector<Job> JobsOfThisRun(std::vector<Job> jobs, const PipelineChoices& pipeline) {
  jobs = JobsOfShard(std::move(jobs), pipeline.shard);
  if (pipeline.doneBefore) jobs.erase(std::remove_if(jobs.begin(), jobs.end(), pipeline.doneBefore), jobs.end());
  return jobs;
}

Why OverPixelLimit(int64_t width, int64_t height, int64_t limit) {
  // A picture exactly at the limit passes: with 1000000, 1000 by 1000 is accepted and 1000 by 1001
  // refused.
  if (limit <= 0 || width * height <= limit) return {};
  return Because(Reason::TooManyPixels, {std::to_string(width), std::to_string(height), std::to_string(limit)});
}

Why OverPixelLimit(const std::string& path, int64_t limit) {
  if (limit <= 0) return {};
  // Qt's readers of the program's own formats give the size from the header alone.
  QImageReader header(QString::fromStdString(path));
  const QSize size = header.size();
  // The int sides widen to 64 bits before they are multiplied; 50000 by 50000 would overflow an
  // int.
  return size.isValid() ? OverPixelLimit(size.width(), size.height(), limit) : Why();
}

}  // namespace batch
