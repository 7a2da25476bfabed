// SPDX-License-Identifier: GPL-3.0-or-later
#include "CliPipeline.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "Batch.h"
#include "Encode.h"
#include "Report.h"
#include "Resume.h"

using namespace batch;

// Statuses are compared by rank because their numbers do not give the order: 75 must lose to 2. A
// nonzero status without a rank of its own counts like 1. On equal rank a wins, so a caller
// folding in a later status keeps the earlier one. WorseStatus(1, 75) compares rank 1 with rank 2
// and returns 75.
int WorseStatus(int a, int b) {
  const auto rank = [](int status) {
    return status == kExitUsage ? 3 : status == kExitTryAgain ? 2 : status != 0 ? 1 : 0;
  };
  return rank(a) >= rank(b) ? a : b;
}

bool MayPass(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EIO:
    case EAGAIN:
    case EINTR:
    case ENOMEM:
    case ENOBUFS:
    case ETIMEDOUT:
    case EBUSY:
    case ENFILE:
    case EMFILE:
    case ESTALE:
    case ENOLCK:
      return true;
    default:
      return false;
  }
}

// Failed reads in RunStream come here too. An errno of 0 is not in MayPass's list and would give
// 1, so a failed temporary file or record without an errno is passed on as EIO, which gives 75.
int StatusOfWriteFailure(int error) { return MayPass(error) ? kExitTryAgain : kExitBadInput; }

int StatusOfBatch(const EncodeBatch& batch) {
  int status = 0;
  for (size_t i = 0; i < batch.Jobs().size(); ++i) {
    // An input left by a cancel never gets its finished mark, so it counts neither as done nor as
    // failed.
    if (!batch.Finished(i)) continue;
    const BatchOutcome& outcome = batch.Outcome(i);
    if (outcome.Result() != Status::Failed) continue;
    // A failure that carries no errno, such as an unreadable picture, is bad input. With one such
    // failure and one ENOSPC the batch ends with 75, whichever comes first.
    status = WorseStatus(status, outcome.why.error != 0 && MayPass(outcome.why.error) ? kExitTryAgain : kExitBadInput);
  }
  return status;
}

bool CheckPipelineUsage(CliArguments& a, std::string& error) {
  const bool fromStdin = std::find(a.inputs.begin(), a.inputs.end(), "-") != a.inputs.end();
  if (a.nullSeparated && a.filesFrom.empty()) {
    error = "encode: -0 needs --files-from";
    return false;
  }
  // --files-from is checked here because RunEncode appends the list's names only later, when the
  // count of inputs no longer gets checked.
  if (fromStdin && (a.inputs.size() > 1 || !a.filesFrom.empty())) {
    error = "encode: - (a picture on standard input) must be the only input";
    return false;
  }
  // True when exactly one side is "-": a picture from standard input and a JPEG to standard output
  // go together or not at all.
  if (fromStdin != (a.outputDir == "-")) {
    error = fromStdin ? "encode: - (a picture on standard input) needs -o - (its JPEG on standard output)"
                      : "encode: -o - (a JPEG on standard output) needs the input - (a picture on standard input)";
    return false;
  }
  // RunEncode goes by this flag to choose RunStream, so the check has to run before it.
  a.stream = fromStdin;
  return true;
}

bool ReadInputList(const std::string& list, bool nullSeparated, std::vector<std::string>& inputs,
                   std::string& error) {
  std::string all;
  int failure = 0;
  if (!ReadWholeFile(list, all, failure)) {
    error = "cannot read the list " + list + ": " + std::strerror(failure);
    return false;
  }
  const char end = nullSeparated ? '\0' : '\n';
  size_t start = 0;
  while (start < all.size()) {
    size_t stop = all.find(end, start);
    // A last name without its terminator still counts. "a\n\nb" gives "a" from 0 to 1, nothing at
    // 2, where start and stop meet, and "b" from 3 to the end at 4.
    if (stop == std::string::npos) stop = all.size();
    if (stop > start) inputs.push_back(all.substr(start, stop - start));
    start = stop + 1;
  }
  // inputs may already hold names from the command line, so an empty list is an error only when
  // there are none of those either.
  if (inputs.empty()) {
    error = "encode: the list " + list + " names no FILE";
    return false;
  }
  return true;
}

std::string PlanReport(const EncodeBatch& batch, ReportFormat format) {
  Report report;
  report.columns = {"source", "output", "action", "reason"};
  for (const Job& job : batch.Jobs()) {
    const Status status = StatusOf(job.refusal);
    report.rows.push_back({TextCell(job.source), job.output.empty() ? Cell() : TextCell(job.output),
                           TextCell(status == Status::Done ? "encode" : StatusName(status)),
                           job.refusal.Empty() ? Cell() : TextCell(InEnglish(job.refusal))});
  }
  return FormatReport(report, format);
}

namespace {
// The name the picture on standard input is read under: the program's own readers
// go by the extension.
const char* ExtensionFor(const std::string& bytes) {
  if (bytes.size() >= 3 && bytes.compare(0, 3, "\xFF\xD8\xFF") == 0) return ".jpg";
  if (bytes.size() >= 8 && bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) return ".png";
  if (bytes.size() >= 2 && bytes.compare(0, 2, "BM") == 0) return ".bmp";
  // Unrecognised bytes are still handed on, under the bare name "stdin"; the reader decides
  // whether it can take them.
  return "";
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, and a full disk may show only then, so the stream is tested after
  // it.
  out.close();
  return static_cast<bool>(out);
}
}  // namespace

// The picture goes through a temporary file so that the ordinary batch can run on it as its single
// input. Standard input is read whole first, so a failed or empty read leaves no folder behind.
int RunStream(const CliArguments& given, PictureReader& reader) {
  std::string picture;
  int failure = 0;
  if (!ReadWholeFile("-", picture, failure)) {
    Complain("cannot read standard input: " + std::string(std::strerror(failure)));
    return StatusOfWriteFailure(failure);
  }
  if (picture.empty()) {
    Complain("standard input holds no picture");
    return kExitBadInput;
  }
  const char* base = std::getenv("TMPDIR");
  std::string folder = std::string(base && *base ? base : "/tmp") + "/lumesa-cli.XXXXXX";
  // mkdtemp writes the name it chose over the X's in folder, so the paths below must be built
  // after it.
  if (!::mkdtemp(folder.data())) {
    // Saved at once, since building and printing the message may change errno.
    const int error = errno;
    Complain("cannot make a temporary folder: " + std::string(std::strerror(error)));
    return StatusOfWriteFailure(error);
  }
  CliArguments arguments = given;
  const std::string input = folder + "/stdin" + ExtensionFor(picture);
  arguments.inputs = {input};
  arguments.outputDir = folder + "/out";
  arguments.stream = false;
  int status;
  if (!WriteFile(input, picture)) {
    const int error = errno ? errno : EIO;
    Complain("cannot hold the picture in a temporary file: " + std::string(std::strerror(error)));
    status = StatusOfWriteFailure(error);
  } else {
    // Tells RunEncodeBatch to show "-" in place of the temporary paths and to keep its table off
    // standard output, which belongs to the picture.
    StreamShown shown;
    shown.active = true;
    status = RunEncodeBatch(arguments, reader, shown);
    const std::string output = arguments.outputDir + "/stdin.jpg";
    std::string jpeg;
    int error = 0;
    // Nothing is sent to standard output unless the batch ended with 0.
    if (status == 0 && ReadWholeFile(output, jpeg, error)) {
      if (!PrintAndClose(jpeg, &error)) status = StatusOfWriteFailure(error);
    }
    ::unlink(output.c_str());
    ::rmdir(arguments.outputDir.c_str());
  }
  ::unlink(input.c_str());
  ::rmdir(folder.c_str());
  return status;
}
