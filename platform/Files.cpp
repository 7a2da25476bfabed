#include "Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "Exceptions.h"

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

// The file a path names: the target of a symbolic link, else the path itself.
std::string ResolveLink(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) return path;
  std::string resolved(real);
  std::free(real);
  return resolved;
}

// Creates a new, empty file in the folder of `beside`; -1 when the folder refuses.
int CreateSibling(const std::string& beside, std::string& created) {
  const size_t slash = beside.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : beside.substr(0, slash + 1);
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    created = folder + ".lumesa-" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + ".tmp";
    int fd = ::open(created.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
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
  const std::string target = ResolveLink(path);
  struct stat old {};
  const bool exists = ::stat(target.c_str(), &old) == 0;
  // Only a file we could have overwritten in place is replaced: not a folder or a
  // device, and not a file the user may not write.
  if (exists && (!S_ISREG(old.st_mode) || ::access(target.c_str(), W_OK) != 0)) throw EFCreateError(path);

  std::string temp;
  int fd = CreateSibling(target, temp);
  if (fd < 0) throw EFCreateError(path);
  bool ok = WriteAll(fd, data, size);
  if (ok && exists) {
    // Best effort for the owner (only root may give a file away); the mode must hold.
    if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) (void)::fchown(fd, old.st_uid, old.st_gid);
    ok = ::fchmod(fd, old.st_mode & 07777) == 0;
  }
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) {
    ::unlink(temp.c_str());
    throw EFCreateError(path);
  }
}

std::string OwnExecutablePath() {
  char buf[PATH_MAX + 1];
  ssize_t n = ::readlink("/proc/self/exe", buf, PATH_MAX);
  if (n <= 0) return {};
  return std::string(buf, static_cast<size_t>(n));
}
