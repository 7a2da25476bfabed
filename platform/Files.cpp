// SPDX-License-Identifier: GPL-3.0-or-later
#include "Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "Exceptions.h"
#include "Rbcbutil.h"

bool FileExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool DeleteFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

namespace {
// Opens a regular file for reading; -1 for anything else (a folder, a device, a FIFO
// that would block).
int OpenRegular(const std::string& path, struct stat& st) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}
}  // namespace

int64_t FileSizeOf(const std::string& path) {
  struct stat st {};
  int fd = OpenRegular(path, st);
  if (fd < 0) throw EFOpenError(path);
  ::close(fd);
  return static_cast<int64_t>(st.st_size);
}

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
  struct stat st {};
  int fd = OpenRegular(path, st);
  if (fd < 0) throw EFOpenError(path);
  std::vector<uint8_t> data;
  try {
    data.reserve(static_cast<size_t>(st.st_size));
    uint8_t chunk[1 << 16];
    for (;;) {
      ssize_t n = ::read(fd, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw EFOpenError(path);
      if (n == 0) break;
      data.insert(data.end(), chunk, chunk + n);
    }
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::close(fd);
  return data;
}

namespace {
// Writes every byte; false on any failure, a short write included.
bool WriteAll(int fd, const uint8_t* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Follows symbolic links to the file that holds the bytes (which may not exist yet,
// for a dangling link). Empty for a loop of links.
std::string ResolveLinks(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<size_t>(n) >= target.size()) return {};
    target.resize(static_cast<size_t>(n));
    path = target.front() == '/' ? target : ExtractFilePath(path) + target;
  }
  return {};
}

// Creates a new, empty file beside `target` with the umask's permissions; -1 when
// the folder takes no new file.
int CreateSibling(const std::string& target, std::string& created) {
  static unsigned counter = 0;
  const std::string stem = ExtractFilePath(target) + "." + ExtractFileName(target) + "." + std::to_string(::getpid());
  for (int attempt = 0; attempt < 1000; ++attempt) {
    created = stem + "-" + std::to_string(++counter) + ".tmp";
    int fd = ::open(created.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Replaces target through a new file beside it and a rename. False when that file
// cannot be made at all (the folder takes no new file); throws for any later failure.
bool ReplaceThroughSibling(const std::string& target, const struct stat* old, const uint8_t* data, size_t size,
                           const std::string& shownPath) {
  std::string temp;
  int fd = CreateSibling(target, temp);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, data, size);
  if (ok && old) {
    ok = ::fchmod(fd, old->st_mode & 07777) == 0;
    // Root rewriting a user's file gives it back to the user; others cannot and need not.
    if (ok && (old->st_uid != ::geteuid() || old->st_gid != ::getegid()))
      (void)!::fchown(fd, old->st_uid, old->st_gid);
  }
  ok = ok && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) {
    ::unlink(temp.c_str());
    throw EFCreateError(shownPath);
  }
  return true;
}

// For a writable file in a folder that takes no new file: the file itself is
// rewritten, which is not atomic but is the only write possible.
void RewriteInPlace(const std::string& target, const uint8_t* data, size_t size, const std::string& shownPath) {
  int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) throw EFCreateError(shownPath);
  bool ok = WriteAll(fd, data, size) && ::ftruncate(fd, static_cast<off_t>(size)) == 0 && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (!ok) throw EFCreateError(shownPath);
}
}  // namespace

void WriteWholeFile(const std::string& path, const uint8_t* data, size_t size) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) throw EFCreateError(path);
  const bool written = WriteAll(fd, data, size);
  if (::close(fd) != 0 || !written) throw EFCreateError(path);
}

void ReplaceWholeFile(const std::string& path, const uint8_t* data, size_t size) {
  if (path.empty()) throw EFCreateError(path);
  const std::string target = ResolveLinks(path);
  if (target.empty()) throw EFCreateError(path);
  struct stat old {};
  const bool exists = ::stat(target.c_str(), &old) == 0;
  // Only a file we could have overwritten in place is replaced: not a folder or a
  // device, and not a file without write permission, even for a user who could
  // override it.
  if (exists && (!S_ISREG(old.st_mode) || (old.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0))
    throw EFCreateError(path);
  if (ReplaceThroughSibling(target, exists ? &old : nullptr, data, size, path)) return;
  if (!exists) throw EFCreateError(path);
  RewriteInPlace(target, data, size, path);
}

std::string OwnExecutablePath() {
  char buf[PATH_MAX + 1];
  ssize_t n = ::readlink("/proc/self/exe", buf, PATH_MAX);
  if (n <= 0) return {};
  return std::string(buf, static_cast<size_t>(n));
}
