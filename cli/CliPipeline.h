// SPDX-License-Identifier: GPL-3.0-or-later
// encode for job runners: lists of inputs, the plan without the work, one picture
// from standard input to standard output, and exit statuses a runner can act on.
#pragma once

#include <string>
#include <vector>

#include "Arguments.h"

namespace batch {
class EncodeBatch;
class PictureReader;
}  // namespace batch

// The exit statuses: a runner retries 75 and gives up on 1 and 2. When several
// apply, 2 wins over 75, and 75 over 1.
constexpr int kExitBadInput = 1, kExitUsage = 2, kExitTryAgain = 75;

// The status that wins when both apply: 2, then 75, then 1, then 0.
int WorseStatus(int a, int b);

// Whether a write that failed with this errno may succeed later (no space, an I/O
// error, a temporary shortage): the runner may retry the task.
bool MayPass(int error);
// The status for a report or output that could not be written with this errno.
int StatusOfWriteFailure(int error);

// The finished inputs' status: 75 when an output could not be written for a reason
// that may pass, else 1 when any input failed, else 0 (skips and not-smaller are done).
int StatusOfBatch(const batch::EncodeBatch& batch);

// Wrong usage of the pipeline options: encode's - (standard input) only as the one
// input with -o -, -0 only with --files-from.
bool CheckPipelineUsage(CliArguments& arguments, std::string& error);

// Appends the names of the list (a file, or "-" for standard input) to inputs: one a
// line, or ended by NUL bytes with nullSeparated; empty names are skipped. False with
// the reason.
bool ReadInputList(const std::string& list, bool nullSeparated, std::vector<std::string>& inputs,
                   std::string& error);

// The plan as a report: source, output, action (encode, or the status it would end
// with), reason.
std::string PlanReport(const batch::EncodeBatch& batch, batch::ReportFormat format);

// encode - -o -: the picture on standard input, its JPEG on standard output and the
// report on standard error. Returns the exit status.
int RunStream(const CliArguments& arguments, batch::PictureReader& reader);
