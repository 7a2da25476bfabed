// SPDX-License-Identifier: GPL-3.0-or-later
// Which files encode reads and where each JPEG goes, decided before any is read, so
// that a refusal (a name clash, an existing output, a source in the way) is known up
// front and nothing is written over.
#pragma once

#include <string>
#include <vector>

#include "Reasons.h"

namespace batch {

struct Job {
  std::string source;
  std::string output;  // the JPEG's path
  Why refusal;         // refused before reading, or skipped: why
  // Set for a file found by a walk: its path below the folder named. The shard key.
  std::string relative;
  const std::string& Key() const { return relative.empty() ? source : relative; }
};

struct PlanSettings {
  std::string outputDir;
  bool recursive = false;
  bool overwrite = false;
  // The extensions a folder walk takes (".png", lower case).
  std::vector<std::string> extensions;
  // The outputs' extension: the format's.
  std::string outputExtension = ".jpg";
};

// One job per file, in the order given; folders (with recursive) are walked depth
// first in byte order of the names, hidden files and the output folder left out,
// their tree mirrored under the output folder.
std::vector<Job> PlanJobs(const std::vector<std::string>& inputs, const PlanSettings& settings);

// Why the output folder cannot be used (a file has its name, or it is a symbolic link
// to nothing); empty when it exists or can be made.
Why OutputFolderProblem(const std::string& path);
// Why a folder walk cannot write into the output folder: it is one of the folders
// walked (given by any name). Empty when it is not.
Why InputIsOutput(const std::vector<std::string>& inputs, const std::string& outputDir);

// The path without the slashes at its end, but "/" itself.
std::string WithoutTrailingSlashes(std::string path);

// Makes the folder and any missing parents; false with the reason.
bool MakeFolders(const std::string& path, Why& reason);

}  // namespace batch
