// SPDX-License-Identifier: GPL-3.0-or-later
#include "RunReport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "Batch.h"
#include "Reader.h"
#include "Report.h"

namespace batch {

namespace {
// Loops because write may take only part of the text; a call interrupted by a signal is retried.
// On false, errno holds the cause, which Open and Append pass on, and part of the text may already
// be in the file.
bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A return of 0 sets no errno, so one is supplied; otherwise the caller would report a stale
      // error.
      if (n == 0) errno = EIO;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

std::string Integer(int64_t value) { return value < 0 ? "null" : std::to_string(value); }
}  // namespace

// When stat fails, the default stamp goes back, and RecordLine writes both its size and its time
// as null.
SourceStamp StampOf(const std::string& path) {
  SourceStamp stamp;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return stamp;
  stamp.bytes = st.st_size;
  struct tm utc;
  char text[64];
  gmtime_r(&st.st_mtim.tv_sec, &utc);
  const size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
  // strftime stops at whole seconds, so the nanoseconds are appended, padded to nine digits: 5 ns
  // becomes ".000000005Z".
  std::snprintf(text + length, sizeof text - length, ".%09ldZ", static_cast<long>(st.st_mtim.tv_nsec));
  stamp.mtime = text;
  return stamp;
}

std::string RecordLine(const Job& job, const BatchOutcome& outcome, bool scored, const std::string& digest,
                       const std::string& version) {
  const SourceStamp stamp = StampOf(job.source);
  const Status status = outcome.Result();
  const bool written = status == Status::Done;
  const auto text = [](const std::string& value) { return value.empty() ? std::string("null") : JsonString(value); };
  std::string line = "{\"schema\": " + std::to_string(kRecordSchema);
  line += ", \"source\": " + JsonString(job.source);
  line += ", \"source_bytes\": " + Integer(stamp.bytes);
  line += ", \"source_mtime\": " + text(stamp.mtime);
  // An output that already existed is named too, but its size stays null, since this run did not
  // write it.
  line += ", \"output\": " + text(written || status == Status::Exists ? job.output : std::string());
  line += ", \"output_bytes\": " + Integer(written ? outcome.bytesOut : -1);
  line += ", \"quality\": " + (outcome.quality > 0 ? std::to_string(outcome.quality) : std::string("null"));
  const Cell score = NumberCell(outcome.scores.ssimulacra2, 2);
  // JSON has no NaN or infinity, so such a score becomes null, as does one not computed or
  // belonging to an input that was not written.
  line += ", \"score\": " +
          (scored && written && score.text != "nan" && score.text.find("inf") == std::string::npos ? score.text
                                                                                                   : std::string("null"));
  line += ", \"status\": " + JsonString(StatusName(status));
  line += ", \"reason\": " + text(InEnglish(outcome.why));
  line += ", \"color\": " + text(ColourColumn(outcome.colour));
  line += ", \"options\": " + JsonString(digest);
  line += ", \"version\": " + JsonString(version) + "}";
  return line;
}

RunReport::~RunReport() {
  if (fd_ >= 0) ::close(fd_);
}

bool RunReport::Open(const std::string& path, int& error) {
  // Reading is needed for the pread below; O_APPEND puts each write at the file's current end,
  // even when another process has added lines.
  fd_ = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    error = errno;
    return false;
  }
  const off_t size = ::lseek(fd_, 0, SEEK_END);
  // Starting from a line break lets an empty file pass as whole. If the last byte cannot be read,
  // 0 forces a break, which at worst adds a blank line.
  char last = '\n';
  if (size > 0 && ::pread(fd_, &last, 1, size - 1) != 1) last = 0;
  if (last != '\n' && (!WriteAll(fd_, "\n") || ::fsync(fd_) != 0)) {
    error = errno;
    return false;
  }
  return true;
}

bool RunReport::Append(const std::string& line, int& error) {
  // Threads share the descriptor, and WriteAll may need several writes for one line, so the lock
  // covers the whole loop and the fsync.
  const std::lock_guard<std::mutex> lock(mutex_);
  // One write, so that runs appending to the same file on one machine never interleave
  // within a line.
  if (!WriteAll(fd_, line + "\n") || ::fsync(fd_) != 0) {
    error = errno;
    return false;
  }
  return true;
}

}  // namespace batch
