#include "IniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include "Exceptions.h"
#include "Files.h"
#include "Rbcbutil.h"

namespace {
// Follows symbolic links to the file that holds the text (which may not exist yet,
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

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// A new file beside target, created exclusively with the umask's permissions; -1
// when the folder takes no new file.
int CreateTemporary(const std::string& target, std::string& name) {
  std::random_device seed;
  std::mt19937 random(seed());
  const std::string stem = ExtractFilePath(target) + "." + ExtractFileName(target) + ".";
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = stem + std::to_string(::getpid()) + "-" + std::to_string(random() % 1000000);
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Replaces target with bytes through a temporary file and a rename. False when the
// temporary file cannot be made at all (the folder is not writable); throws for any
// later failure.
bool ReplaceAtomically(const std::string& target, const struct stat* old, const std::string& bytes,
                       const std::string& shownPath) {
  std::string temp;
  int fd = CreateTemporary(target, temp);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, bytes);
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
    throw EIniFileException(shownPath);
  }
  return true;
}

// For a writable file in a folder that takes no new file: the file itself is
// rewritten, which is not atomic but is the only write possible.
void RewriteInPlace(const std::string& target, const std::string& bytes, const std::string& shownPath) {
  int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) throw EIniFileException(shownPath);
  bool ok = WriteAll(fd, bytes) && ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (!ok) throw EIniFileException(shownPath);
}
}  // namespace

TIniFile::TIniFile(const std::string& path) : path_(path) {
  try {
    const std::vector<uint8_t> bytes = ReadWholeFile(path);
    text_ = IniText::Parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  } catch (const Exception&) {
    // Missing or unreadable: no settings, every read yields its default. A file that
    // is there but could not be read must not be replaced by our few keys.
    struct stat st {};
    unreadable_ = ::stat(path.c_str(), &st) == 0;
  }
}

TIniFile::~TIniFile() = default;

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& def) const {
  return text_.ReadString(section, key, def);
}
int TIniFile::ReadInteger(const std::string& section, const std::string& key, int def) const {
  return text_.ReadInteger(section, key, def);
}
bool TIniFile::ReadBool(const std::string& section, const std::string& key, bool def) const {
  return text_.ReadBool(section, key, def);
}

void TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
  text_.WriteString(section, key, value);
  dirty_ = true;
}
void TIniFile::WriteInteger(const std::string& section, const std::string& key, int value) {
  text_.WriteInteger(section, key, value);
  dirty_ = true;
}
void TIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
  text_.WriteBool(section, key, value);
  dirty_ = true;
}

void TIniFile::UpdateFile() {
  if (!dirty_) return;
  if (unreadable_) throw EIniFileException(path_);
  const std::string target = ResolveLinks(path_);
  if (target.empty()) throw EIniFileException(path_);
  struct stat old {};
  const bool exists = ::stat(target.c_str(), &old) == 0;
  if (exists && (!S_ISREG(old.st_mode) || (old.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0))
    throw EIniFileException(path_);
  const std::string bytes = text_.Bytes();
  if (!ReplaceAtomically(target, exists ? &old : nullptr, bytes, path_)) {
    if (!exists) throw EIniFileException(path_);
    RewriteInPlace(target, bytes, path_);
  }
  dirty_ = false;
}
