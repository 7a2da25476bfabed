// SPDX-License-Identifier: GPL-3.0-or-later
// --resume: which inputs an earlier run's report shows done, so a retried task does
// only the rest.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "BatchChoices.h"
#include "Plan.h"

namespace batch {

// The fields of a report's record that a resumed run weighs.
struct Record {
  int schema = 0;
  std::string source, sourceMtime, output, status, options, version;
  int64_t sourceBytes = -1, outputBytes = -1;
};

// One line of a report; false for a line that is not one whole record of this schema
// (a line cut by a crash, another program's text).
bool ParseRecord(const std::string& line, Record& record);

// A digest of every choice that shapes what is written, so a record made with other
// options does not count as done: 16 hexadecimal digits.
std::string OptionsDigest(const BatchChoices& choices);

// The whole of a file, or of standard input for "-". False with errno (EISDIR for a
// folder).
bool ReadWholeFile(const std::string& path, std::string& bytes, int& error);

class ResumeLog {
 public:
  // Reads the report; a missing file is an empty one (the first run). A last line
  // without its line break was cut by a crash and is ignored. False with errno.
  bool Load(const std::string& path, int& error);
  // Whether the input's last record says it was done (its output still there with its
  // bytes) or not smaller, for this very source, options and version.
  bool DoneBefore(const Job& job, const std::string& digest, const std::string& version) const;

 private:
  std::map<std::string, Record> last_;  // by source
};

}  // namespace batch
