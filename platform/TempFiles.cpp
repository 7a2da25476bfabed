// SPDX-License-Identifier: GPL-3.0-or-later
#include "TempFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "Exceptions.h"

namespace {
// Keeps one temporary folder per process: TempFolder creates it on first use and caches its path,
// TmpNam numbers names inside it, and RemoveTempFolder empties and forgets it, so a later call
// would make a new one.
std::string g_folder;
unsigned long g_counter = 0;

struct FolderRemover {
  // Declared after g_folder and so destroyed before it; the path is still alive here.
  ~FolderRemover() { RemoveTempFolder(); }
} g_remover;
}  // namespace

const std::string& TempFolder() {
  if (!g_folder.empty()) return g_folder;
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/lumesa-XXXXXX";
  // mkdtemp replaces the X's in place and needs a writable, terminated copy.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!::mkdtemp(buf.data())) throw EFCreateError(tmpl);
  g_folder = buf.data();
  return g_folder;
}

std::string TmpNam() {
  const std::string& folder = TempFolder();
  for (;;) {
    std::string name = folder + "/TMP" + std::to_string(++g_counter) + ".$$$";
    struct stat st {};
    if (::lstat(name.c_str(), &st) != 0) return name;
  }
}

bool CreateExclusive(const std::string& path) {
  // O_EXCL makes the test for an existing name and the creation one step.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

void RemoveTempFolder() {
  if (g_folder.empty()) return;
  if (DIR* dir = ::opendir(g_folder.c_str())) {
    while (dirent* entry = ::readdir(dir)) {
      std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      ::unlink((g_folder + "/" + name).c_str());
    }
    ::closedir(dir);
  }
  ::rmdir(g_folder.c_str());
  g_folder.clear();
}

void TTempFile::reset(std::string path) {
  if (!path_.empty()) ::unlink(path_.c_str());
  path_ = std::move(path);
}
