// SPDX-License-Identifier: GPL-3.0-or-later
// The report for job runners (--report FILE.jsonl): one JSON object a line, appended as
// each input finishes and on the disk before the next, so a run that dies loses at
// most the line it was writing, and --resume can tell what was done.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "Plan.h"

namespace batch {

struct BatchOutcome;

// The version of the records' fields; a reader skips records of another.
constexpr int kRecordSchema = 1;

// What identifies a source's content for a resumed run: its size and its change time
// ("2026-12-18T13:41:05.123456789Z", UTC to the nanosecond). Size -1 when it cannot be
// read.
struct SourceStamp {
  int64_t bytes = -1;
  std::string mtime;
};
SourceStamp StampOf(const std::string& path);

// The record of a finished input. digest: the options' digest; scored: whether scores
// were computed.
std::string RecordLine(const Job& job, const BatchOutcome& outcome, bool scored, const std::string& digest,
                       const std::string& version);

class RunReport {
 public:
  RunReport() = default;
  RunReport(const RunReport&) = delete;
  RunReport& operator=(const RunReport&) = delete;
  ~RunReport();

  // Opens the file for appending, made when missing. A line cut by an earlier crash is
  // ended first, so it stays one unreadable line rather than spoiling the next.
  // False with errno.
  bool Open(const std::string& path, int& error);
  // Appends the line and a line break, written through to the disk before it
  // returns. From any thread. False with errno.
  bool Append(const std::string& line, int& error);

 private:
  std::mutex mutex_;
  int fd_ = -1;
};

}  // namespace batch
