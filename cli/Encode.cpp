// SPDX-License-Identifier: GPL-3.0-or-later
#include "Encode.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "Batch.h"
#include "CliPipeline.h"
#include "Encoder.h"
#include "Reader.h"
#include "Report.h"
#include "Resume.h"
#include "RunReport.h"
#include "SafeWrite.h"

using namespace batch;

namespace {
// A bar on standard error while it is a terminal; errors are printed over it.
class Progress {
 public:
  explicit Progress(size_t total) : total_(total), shown_(::isatty(STDERR_FILENO) == 1) { Draw(); }
  ~Progress() {
    if (shown_) std::fputs("\r\033[K", stderr);
  }
  void Done() {
    // Workers finish inputs at the same time; the lock keeps the count and the drawing of the bar
    // together.
    const std::lock_guard<std::mutex> lock(mutex_);
    ++done_;
    Draw();
  }
  void Error(const std::string& message) {
    const std::lock_guard<std::mutex> lock(mutex_);
    // The bar's line is erased before the message and drawn again below it, all under one lock, so
    // that no other worker draws in between.
    if (shown_) std::fputs("\r\033[K", stderr);
    Complain(message);
    Draw();
  }

 private:
  void Draw() {
    if (!shown_) return;
    const int width = 30;
    // With 3 of 8 done, 3 * 30 / 8 rounds down to 11 marks and 19 spaces. An empty batch shows a
    // full bar, which also avoids dividing by zero.
    const int filled = total_ ? static_cast<int>(done_ * width / total_) : width;
    std::fprintf(stderr, "\r[%s%s] %zu/%zu", std::string(filled, '#').c_str(),
                 std::string(width - filled, ' ').c_str(), done_, total_);
    std::fflush(stderr);
  }

  std::mutex mutex_;
  size_t total_, done_ = 0;
  bool shown_;
};
}  // namespace

int RunEncode(const CliArguments& given, PictureReader& reader) {
  CliArguments arguments = given;
  std::string error;
  if (!arguments.filesFrom.empty() &&
      !ReadInputList(arguments.filesFrom, arguments.nullSeparated, arguments.inputs, error)) {
    // A list that cannot be read or names nothing ends as wrong usage, whatever the errno was.
    Complain(error);
    return kExitUsage;
  }
  if (arguments.stream) return RunStream(arguments, reader);
  return RunEncodeBatch(arguments, reader);
}

// The arguments are taken by value because a resumed run changes them. RunEncode and RunStream
// both end up here, the latter with its temporary file as the one input.
int RunEncodeBatch(CliArguments arguments, PictureReader& reader, const StreamShown& stream) {
  int status = 0;
  const Why refusal = BatchRefusal(arguments, status);
  if (!refusal.Empty()) {
    Complain(InEnglish(refusal));
    return status;
  }
  // The same digest goes into each record and into the check of earlier records, so a resumed run
  // can tell whether the options were the same.
  const std::string digest = OptionsDigest(arguments);
  ResumeLog resume;
  if (!arguments.resumePath.empty()) {
    int error = 0;
    if (!resume.Load(arguments.resumePath, error)) {
      Complain("cannot read " + arguments.resumePath + ": " + std::strerror(error));
      return StatusOfWriteFailure(error);
    }
    // What runs again replaces what an unrecorded earlier attempt left.
    arguments.overwrite = true;
    // Set before the batch is made, which plans its jobs in its constructor. The lambda refers to
    // resume and digest, so both must outlive the batch.
    arguments.pipeline.doneBefore = [&resume, &digest](const Job& job) {
      return resume.DoneBefore(job, digest, LUMESA_VERSION);
    };
  }
  // Ctrl+C or a kill: the workers stop, what they finished is reported, and the
  // program then ends by the signal.
  StopOnSignals stopper;
  EncodeBatch batch(arguments, reader);
  stopper.OnSignal([&batch] { batch.Cancel(); });
  // The plan exists once the batch is constructed. Returning here, before the report is opened,
  // keeps a dry run from touching that file.
  if (arguments.dryRun) {
    int error = 0;
    return PrintAndClose(PlanReport(batch, arguments.format), &error) ? 0 : StatusOfWriteFailure(error);
  }
  RunReport records;
  if (!arguments.reportPath.empty()) {
    int error = 0;
    // Opened before any work, so that a report that cannot be written stops the run before the
    // first encode.
    if (!records.Open(arguments.reportPath, error)) {
      Complain("cannot write the report " + arguments.reportPath + ": " + std::strerror(error));
      return StatusOfWriteFailure(error);
    }
  }
  // Atomic because the finished event runs on the workers; 0 means that no record has failed.
  std::atomic<int> recordError{0};
  {
    // Lives only in this block, so the bar is erased before the table is printed.
    Progress progress(batch.Jobs().size());
    EncodeBatch::Events events;
    events.finished = [&](size_t i) {
      // A skip is no error: its row says it, and a retried run ends well.
      const BatchOutcome& outcome = batch.Outcome(i);
      // A copy, so that "-" can replace the temporary paths in messages and records without
      // changing the batch's own plan.
      Job job = batch.Jobs()[i];
      if (stream.active) job.source = job.output = "-";
      const std::string note = ColourNote(outcome.colour);
      if (!note.empty()) progress.Error(job.source + ": " + note);
      if (outcome.Result() == Status::Failed) progress.Error(job.source + ": " + InEnglish(outcome.why));
      int error = 0;
      if (!arguments.reportPath.empty() && recordError.load() == 0 &&
          !records.Append(RecordLine(job, outcome, arguments.score, digest, LUMESA_VERSION), error)) {
        // Work whose record cannot be kept would be done again by a resumed run.
        recordError.store(error ? error : EIO);
        progress.Error("cannot write the report " + arguments.reportPath + ": " + std::strerror(recordError.load()));
        batch.Cancel();
      }
      progress.Done();
    };
    batch.Run(Workers(arguments.jobs), events);
  }
  status = StatusOfBatch(batch);
  // A failed input gives 1; if a record then failed with ENOSPC, the run ends with 75.
  if (recordError.load() != 0) status = WorseStatus(status, StatusOfWriteFailure(recordError.load()));
  Report report = batch.MakeReport();
  if (stream.active)
    for (std::vector<Cell>& row : report.rows)
      for (size_t c : {size_t(0), size_t(1)})
        if (row[c].kind == Cell::Text) row[c] = TextCell("-");
  const std::string table = FormatReport(report, arguments.format);
  int error = 0;
  if (stream.active)
    std::fputs(table.c_str(), stderr);
  else if (!PrintAndClose(table, &error))
    status = WorseStatus(status, StatusOfWriteFailure(error));
  // The handler refers to batch, which is destroyed before stopper, so it is detached first.
  // Ending by the signal comes last, once the table is out.
  stopper.OnSignal(nullptr);
  stopper.EndByCaughtSignal();
  return status;
}
