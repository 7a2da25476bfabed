// SPDX-License-Identifier: GPL-3.0-or-later
#include "Plan.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <utility>

#include "Rbcbutil.h"

namespace batch {

namespace {
using FileId = std::pair<dev_t, ino_t>;

// stat follows links, so a file and a link to it give the same id. On false, id and folder are
// left unset.
bool IdOf(const std::string& path, FileId& id, bool& folder) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  id = {st.st_dev, st.st_ino};
  folder = S_ISDIR(st.st_mode);
  return true;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Appends jobs to the caller's list as it descends. It keeps references to the settings and the
// list, so both must outlive it.
class Walker {
 public:
  Walker(const PlanSettings& settings, std::vector<Job>& jobs) : settings_(settings), jobs_(jobs) {
    bool folder;
    // The output folder may not exist yet; then there is no id to compare and no folder is
    // skipped.
    haveOutputId_ = IdOf(settings.outputDir, outputId_, folder);
  }

  // The files of folder (its path as given) whose JPEGs go to the folder out.
  void Walk(const std::string& folder, const std::string& out) {
    FileId id;
    bool isFolder;
    if (haveOutputId_ && IdOf(folder, id, isFolder) && id == outputId_) {
      // Its JPEGs are no pictures to encode. Reached under another name (-o a link
      // into the tree) the user may not know it is there: a row says why it is left.
      if (folder != WithoutTrailingSlashes(settings_.outputDir))
        jobs_.push_back({folder, "", Because(Reason::OutputFolderNotWalked, {settings_.outputDir})});
      return;
    }
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
      Refuse(folder, Reason::FolderUnreadable, errno);
      return;
    }
    std::vector<std::string> names;
    for (;;) {
      // readdir returns null both at the end and on an error; only a cleared errno tells the two
      // apart.
      errno = 0;
      const dirent* entry = ::readdir(dir);
      if (!entry) break;
      // Besides hidden files this drops "." and "..", which would make the walk recurse without
      // end.
      if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
    }
    // Saved at once, because closedir may change errno.
    const int listError = errno;
    ::closedir(dir);
    // The names read before the error are still planned, next to the row that reports it.
    if (listError != 0) Refuse(folder, Reason::FolderUnreadable, listError);
    // readdir gives no fixed order; sorting keeps the plan the same from run to run.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      const std::string path = folder + "/" + name;
      struct stat st;
      // A name in a folder that may be listed but not entered, or a path beyond the
      // system's limit: what it holds is unknown, and the report says so.
      if (::lstat(path.c_str(), &st) != 0) {
        Refuse(path, Reason::Unreachable, errno);
        continue;
      }
      if (S_ISDIR(st.st_mode)) {
        // The output side grows by the same name, so the tree is mirrored: a picture in in/a goes
        // to out/a.
        Walk(path, out + "/" + name);  // a link to a folder is not followed: no loops
      } else if (Taken(name)) {
        jobs_.push_back({path, out + "/" + ExtractBaseName(name) + settings_.outputExtension, {}, {}});
      }
    }
  }

 private:
  // The empty output keeps this row out of the shared-output check, and its refusal keeps it out
  // of the checks on disk.
  void Refuse(const std::string& path, Reason why, int error) {
    jobs_.push_back({path, "", Because(why, {std::strerror(error)}), {}});
  }

  // Only the file's extension is lowercased here, so the settings must list theirs in lower case.
  bool Taken(const std::string& name) const {
    const std::string ext = Lower(ExtractFileExt(name));
    return std::find(settings_.extensions.begin(), settings_.extensions.end(), ext) !=
           settings_.extensions.end();
  }

  const PlanSettings& settings_;
  std::vector<Job>& jobs_;
  FileId outputId_;
  bool haveOutputId_ = false;
};
}  // namespace

// "out//" becomes "out", while a lone "/" stays, since emptying it would lose the root.
std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Gathers the jobs first, then refuses clashes among them, then clashes with what is on disk.
// Refused jobs stay in the list, so each can still be reported.
std::vector<Job> PlanJobs(const std::vector<std::string>& inputs, const PlanSettings& settings) {
  // Outputs are compared as text below, so the folder must be spelled one way throughout.
  const std::string outDir = WithoutTrailingSlashes(settings.outputDir);
  std::vector<Job> jobs;
  Walker walker(settings, jobs);
  for (const std::string& input : inputs) {
    FileId id;
    bool folder = false;
    // An input that stat cannot find is not refused here; it falls through and is planned as a
    // file.
    if (IdOf(input, id, folder) && folder) {
      if (settings.recursive) {
        const std::string root = WithoutTrailingSlashes(input);
        // Marks where this input's jobs begin, so that only they are cut by this root: with root
        // "in", "in/a/x.png" gets the relative path "a/x.png".
        const size_t first = jobs.size();
        walker.Walk(root, outDir);
        // Every walked path starts with root and a slash ("/" and a slash for the root).
        for (size_t i = first; i < jobs.size(); ++i)
          if (jobs[i].source.size() > root.size() + 1) jobs[i].relative = jobs[i].source.substr(root.size() + 1);
      } else {
        jobs.push_back({input, "", Because(Reason::InputIsFolder), {}});
      }
      continue;
    }
    jobs.push_back({input, outDir + "/" + ExtractBaseName(input) + settings.outputExtension, {}, {}});
  }

  // Two inputs for one output: neither may have it.
  std::map<std::string, std::vector<size_t>> byOutput;
  for (size_t i = 0; i < jobs.size(); ++i)
    if (!jobs[i].output.empty()) byOutput[jobs[i].output].push_back(i);
  for (const auto& [output, users] : byOutput) {
    if (users.size() < 2) continue;
    for (size_t i : users) {
      // Names the first other user of the output: among jobs 2, 5 and 7, job 2 names 5, while 5
      // and 7 name 2.
      const Job& other = jobs[users[users[0] == i ? 1 : 0]];
      jobs[i].refusal = other.source == jobs[i].source
                            ? Because(Reason::GivenTwice)
                            : Because(Reason::SharedOutput, {output, other.source});
    }
  }

  // Sources are never written over, whatever --overwrite says.
  std::map<FileId, std::string> sources;
  // Collected by file id and before any output is checked, so an output that is a link to any
  // input, even a later or refused one, is recognised.
  for (const Job& job : jobs) {
    FileId id;
    bool folder;
    if (IdOf(job.source, id, folder) && !folder) sources.emplace(id, job.source);
  }
  for (Job& job : jobs) {
    if (!job.refusal.Empty()) continue;
    FileId id;
    bool folder;
    // Usually the output does not exist yet, so there is nothing to protect.
    if (!IdOf(job.output, id, folder)) continue;
    const auto source = sources.find(id);
    if (source != sources.end())
      job.refusal = Because(Reason::OutputIsSource, {job.output, source->second});
    else if (folder)
      job.refusal = Because(Reason::OutputIsFolder, {job.output});
    else if (!settings.overwrite)
      job.refusal = Because(Reason::OutputExists, {job.output});
  }
  return jobs;
}

// A path that does not exist is no problem, since MakeFolders can create it; only a file or a
// dangling link in its place is reported.
Why OutputFolderProblem(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0)
    return S_ISDIR(st.st_mode) ? Why() : Because(Reason::FileHasFolderName, {path});
  char target[4096];
  const ssize_t length = ::readlink(path.c_str(), target, sizeof target - 1);
  // stat failed but the link itself can be read, so its target is missing. readlink adds no
  // terminating null, hence the explicit length.
  if (length >= 0) return Because(Reason::DanglingOutput, {path, std::string(target, length)});
  return {};
}

// Compares ids rather than text, so the same folder spelled differently or reached through a link
// is still found.
Why InputIsOutput(const std::vector<std::string>& inputs, const std::string& outputDir) {
  FileId output, input;
  bool folder;
  if (!IdOf(outputDir, output, folder) || !folder) return {};
  for (const std::string& each : inputs)
    if (IdOf(each, input, folder) && folder && input == output)
      return Because(Reason::OutputIsInput, {outputDir, each});
  return {};
}

// Creates each prefix in turn, since mkdir makes one level only: "a/b/c" gives "a", "a/b", then
// "a/b/c". Folders made before a failure are left in place.
bool MakeFolders(const std::string& path, Why& reason) {
  std::string built;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    built = path.substr(0, slash);
    start = slash + 1;
    // The part before a leading slash is empty and has nothing to create.
    if (built.empty() || built == "." || built == "..") continue;
    // EEXIST is accepted, so existing folders, or ones another process makes meanwhile, do not
    // stop the loop.
    if (::mkdir(built.c_str(), 0777) != 0 && errno != EEXIST) {
      reason = Because(Reason::MakeFolder, {built, std::strerror(errno)});
      reason.error = errno;
      return false;
    }
  }
  // EEXIST is also what mkdir reports for a plain file, so the finished path is checked to be a
  // folder.
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    reason = Because(Reason::FileHasFolderName, {path});
    return false;
  }
  return true;
}

}  // namespace batch
