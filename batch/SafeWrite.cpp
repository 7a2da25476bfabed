// SPDX-License-Identifier: GPL-3.0-or-later
#include "SafeWrite.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "BatchChoices.h"
#include "Rbcbutil.h"

namespace batch {

namespace {
// The temporary file each worker is writing, readable from a signal handler: a
// fixed buffer and a flag, no allocation.
struct TempSlot {
  std::atomic<bool> active{false};
  char path[4096];
};
TempSlot g_slots[kMaxJobs];
std::atomic<bool> g_dying{false};

// The process's file mode mask, read without setting it: in the window other threads
// may be creating files meanwhile.
mode_t Umask() {
  static const mode_t mask = [] {
    mode_t found = 022;
    if (FILE* status = std::fopen("/proc/self/status", "re")) {
      char line[256];
      unsigned value;
      while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "Umask: %o", &value) == 1) found = static_cast<mode_t>(value & 0777);
      std::fclose(status);
    }
    return found;
  }();
  return mask;
}

void RemoveTempFiles() {
  for (TempSlot& slot : g_slots)
    if (slot.active.load(std::memory_order_acquire)) ::unlink(slot.path);
}

// The signals that stop a batch; SIGPIPE is ignored, so a closed report pipe is a
// failed write.
sigset_t StopSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&set, signal);
  return set;
}

[[noreturn]] void DieOf(int signal) {
  std::signal(signal, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  std::raise(signal);
  std::_Exit(128 + signal);
}

// The final name, cut (at a character's start) so that the temporary name, 8 bytes
// longer, fits the folder's limit whenever the final name does.
std::string TempStem(const std::string& path) {
  std::string stem = ExtractFileName(path);
  const std::string folder = ExtractFilePath(path);
  const long limit = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  const size_t room = static_cast<size_t>(limit > 8 ? limit : 255) - 8;
  if (stem.size() <= room) return stem;
  stem.resize(room);
  while (!stem.empty() && (static_cast<unsigned char>(stem.back()) & 0xC0) == 0x80) stem.pop_back();
  if (!stem.empty() && static_cast<unsigned char>(stem.back()) >= 0xC0) stem.pop_back();
  return stem;
}

void Release(int slot) { g_slots[slot].active.store(false, std::memory_order_release); }

Why BecauseOfErrno(Reason code) {
  Why why = Because(code, {std::strerror(errno)});
  why.error = errno;
  return why;
}

bool WriteAll(int fd, const std::vector<uint8_t>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Gives the temporary file the final name; without overwrite, never over a file
// that exists by then.
bool Publish(const std::string& temp, const std::string& path, bool overwrite) {
  if (overwrite) return ::rename(temp.c_str(), path.c_str()) == 0;
#ifdef RENAME_NOREPLACE
  if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
#endif
  // A file system without renameat2's flag: a hard link fails on an existing name.
  if (::link(temp.c_str(), path.c_str()) != 0) return false;
  ::unlink(temp.c_str());
  return true;
}
}  // namespace

void BlockStopSignals() {
  Umask();
  const sigset_t set = StopSignals();
  ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

StopOnSignals::StopOnSignals() : thread_([this] { Watch(); }) {}

StopOnSignals::~StopOnSignals() {
  quit_.store(true);
  thread_.join();
}

void StopOnSignals::Watch() {
  const sigset_t set = StopSignals();
  const timespec tick = {0, 50 * 1000 * 1000};
  while (!quit_.load()) {
    const int signal = ::sigtimedwait(&set, nullptr, &tick);
    if (signal <= 0) continue;
    if (caught_.exchange(signal) != 0) {
      // Asked twice: the user will not wait for the workers.
      g_dying.store(true);
      RemoveTempFiles();
      DieOf(signal);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (stop_) stop_();
  }
}

void StopOnSignals::OnSignal(std::function<void()> stop) {
  std::lock_guard<std::mutex> lock(mutex_);
  stop_ = std::move(stop);
  if (caught_.load() && stop_) stop_();
}

void StopOnSignals::EndByCaughtSignal() {
  const int signal = caught_.load();
  if (signal == 0) return;
  quit_.store(true);
  thread_.join();
  DieOf(signal);
}

bool WriteOutputFile(const std::string& path, const std::vector<uint8_t>& bytes, bool overwrite, int slot,
                     Why& reason) {
  // Hidden, beside the final name (a rename stays within one file system), and
  // unique: mkstemp creates it new.
  const std::string temp = ExtractFilePath(path) + "." + TempStem(path) + ".XXXXXX";
  TempSlot& held = g_slots[slot];
  if (temp.size() >= sizeof held.path) {
    reason = Because(Reason::NameTooLong);
    return false;
  }
  std::memcpy(held.path, temp.c_str(), temp.size() + 1);
  // Registered before the file exists, so a signal at any moment finds it.
  held.active.store(true, std::memory_order_release);
  const int fd = ::mkstemp(held.path);
  if (fd < 0) {
    reason = BecauseOfErrno(Reason::CannotCreate);
    Release(slot);
    return false;
  }
  if (g_dying.load()) ::unlink(held.path);
  const std::string tempName = held.path;
  // mkstemp's 0600 would make outputs private; give them what a new file gets.
  ::fchmod(fd, 0666 & ~Umask());
  const bool written = WriteAll(fd, bytes);
  const int writeErrno = errno;
  const bool closed = ::close(fd) == 0;
  bool ok = false;
  if (!written || !closed) {
    errno = written ? errno : writeErrno;
    reason = BecauseOfErrno(Reason::CannotWrite);
  } else if (!Publish(tempName, path, overwrite)) {
    reason = errno == EEXIST ? Because(Reason::AppearedMeanwhile) : BecauseOfErrno(Reason::CannotName);
  } else {
    ok = true;
  }
  if (!ok) ::unlink(tempName.c_str());
  Release(slot);
  return ok;
}

}  // namespace batch
