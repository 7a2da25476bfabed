// SPDX-License-Identifier: GPL-3.0-or-later
#include "Encode.h"

#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <string>

#include "Batch.h"
#include "Encoder.h"
#include "Reader.h"
#include "Report.h"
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
    const std::lock_guard<std::mutex> lock(mutex_);
    ++done_;
    Draw();
  }
  void Error(const std::string& message) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (shown_) std::fputs("\r\033[K", stderr);
    Complain(message);
    Draw();
  }

 private:
  void Draw() {
    if (!shown_) return;
    const int width = 30;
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

int RunEncode(const CliArguments& arguments, PictureReader& reader) {
  int status = 0;
  const Why refusal = BatchRefusal(arguments, status);
  if (!refusal.Empty()) {
    Complain(InEnglish(refusal));
    return status;
  }
  // Ctrl+C or a kill: the workers stop, what they finished is reported, and the
  // program then ends by the signal.
  StopOnSignals stopper;
  EncodeBatch batch(arguments, reader);
  stopper.OnSignal([&batch] { batch.Cancel(); });
  {
    Progress progress(batch.Jobs().size());
    EncodeBatch::Events events;
    events.finished = [&](size_t i) {
      // A skip is no error: its row says it, and a retried run ends well.
      const BatchOutcome& outcome = batch.Outcome(i);
      const std::string note = ColourNote(outcome.colour);
      if (!note.empty()) progress.Error(batch.Jobs()[i].source + ": " + note);
      if (outcome.Result() == Status::Failed) progress.Error(batch.Jobs()[i].source + ": " + InEnglish(outcome.why));
      progress.Done();
    };
    batch.Run(Workers(arguments.jobs), events);
  }
  const bool reported = PrintAndClose(FormatReport(batch.MakeReport(), arguments.format));
  stopper.OnSignal(nullptr);
  stopper.EndByCaughtSignal();
  if (!reported) return 1;
  return batch.AnyFailed() ? 1 : 0;
}
