// SPDX-License-Identifier: GPL-3.0-or-later
// Why a batch row was skipped or failed, as a code with its arguments rather than a
// sentence, so each front end words it in its own language: lumesa-cli and the
// reports in English (InEnglish), the window through its catalogue.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace batch {

// What became of one input.
enum class Status {
  Done,    // its JPEG is written
  Exists,  // skipped: its JPEG exists and replacing was not asked for
  Failed,
  NotSmaller,  // done without a file: its JPEG would not be smaller than the source
};

// The arguments each code takes follow it, in order. "system" is the system's own
// reason (strerror), already worded.
enum class Reason {
  None,
  Message,  // {text}: worded elsewhere (an exception's message, a plug-in's failure)
  NoMemory,
  // Planned before anything is read.
  FolderUnreadable,  // {system}
  Unreachable,       // {system}
  InputIsFolder,     // a folder given without -r
  GivenTwice,
  SharedOutput,    // {output, other source}
  OutputIsSource,  // {output, source}
  OutputIsFolder,  // {output}
  OutputExists,    // {output}
  OutputFolderNotWalked,  // {output folder}: met in the walk under another name
  // Reading.
  NoSuchFile,
  CannotOpen,      // {system}
  CannotOpenFile,  // the readers could not open it, without a system reason
  IsFolder,        // found to be a folder when read
  NotRegular,      // neither FIFO, device nor socket
  Fifo,
  Device,
  Socket,
  HeaderTooLarge,  // {width, height, file bytes}: the header claims more than the file holds
  TooLarge,        // {width, height}: beyond the limits
  PluginTooLarge,  // beyond the limits, as a plug-in says
  NotJpeg,
  JpegEndsEarly,
  JpegCorrupt,
  JpegTooLarge,       // too large for the JPEG library
  JpegUnknownCoding,  // {libjpeg message code}
  Damaged,            // damaged, or not of the kind its name says
  WrongKind,          // {extension}: no plug-in takes it as that
  NoReader,           // no plug-in folder
  NoReaderAmong,      // {plug-in folder}
  Empty,
  // Choosing the quality and writing.
  AboveBudget,        // {quality, bytes, budget}: the written JPEG would exceed the budget
  NoQualityWithin,    // {budget[, bytes of the colour profile the JPEG carries]}
  NoQualityReaches,   // {score, as written}
  NoFormatQualityWithin,  // {format's name, budget}
  NoScoreForTinyPicture,  // {least side, width, height}: --min-score on a picture SSIMULACRA 2 cannot score
  MakeFolder,         // {folder, system}
  FileHasFolderName,  // {folder}
  NameTooLong,
  CannotCreate,       // {system}
  CannotWrite,        // {system}
  AppearedMeanwhile,  // another program wrote the output while this one encoded
  CannotName,         // {system}
  NotSmaller,         // {JPEG bytes, source bytes}: with --skip-larger, nothing written
  TooManyPixels,      // {width, height, limit}: more than --max-pixels
  TimedOut,           // {seconds}: given up after --timeout
  // The batch as a whole.
  OutputIsInput,   // {output folder, input folder}
  DanglingOutput,  // {output folder, link target}
};

struct Why {
  Reason code = Reason::None;
  std::vector<std::string> args;
  int error = 0;  // the errno behind a system reason, so a passing fault can be told apart

  bool Empty() const { return code == Reason::None; }
};

inline Why Because(Reason code, std::vector<std::string> args = {}) { return {code, std::move(args)}; }

// Done without a reason; skipped when the output was there already; failed otherwise.
Status StatusOf(const Why& why);

// The reason as lumesa-cli's reports say it.
std::string InEnglish(const Why& why);
// "done", "exists", "failed", "not-smaller": the report's status column.
const char* StatusName(Status status);

}  // namespace batch
