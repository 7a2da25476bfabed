// SPDX-License-Identifier: GPL-3.0-or-later
#include "Lockdown.h"

#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <seccomp.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "SpiChannel.h"

namespace {

// Calls a decoder needs: reading files, memory, threads and their synchronisation,
// time, signals to itself, and the socket to the host that it was given.
const char* const kAllowed[] = {
    "read", "readv", "pread64", "preadv", "preadv2", "write", "writev", "pwrite64", "pwritev", "pwritev2", "lseek",
    "close", "close_range", "fstat", "newfstatat", "stat", "lstat", "statx", "fstatfs", "statfs", "access",
    "faccessat", "faccessat2", "readlink", "readlinkat", "getdents", "getdents64", "getcwd", "dup", "dup2", "dup3",
    "pipe", "pipe2", "poll", "ppoll", "select", "pselect6", "epoll_create", "epoll_create1", "epoll_ctl",
    "epoll_wait", "epoll_pwait", "epoll_pwait2", "eventfd", "eventfd2",
    // memory; a memfd holds the decoded picture for the host
    "mmap", "munmap", "mprotect", "mremap", "madvise", "brk", "msync", "mincore", "memfd_create", "ftruncate",
    "fallocate",
    // threads (clone itself below) and time
    "futex", "futex_waitv", "set_robust_list", "get_robust_list", "rseq", "set_tid_address", "gettid", "getpid",
    "getppid", "sched_yield", "sched_getaffinity", "sched_getparam", "sched_getscheduler", "sched_get_priority_max",
    "sched_get_priority_min", "nanosleep", "clock_nanosleep", "clock_gettime", "clock_getres", "gettimeofday", "time",
    "getrusage", "times", "sysinfo", "uname", "getcpu", "prctl", "arch_prctl", "getrandom", "membarrier",
    // identity, limits and signals of this process
    "getuid", "geteuid", "getgid", "getegid", "getresuid", "getresgid", "getgroups", "getpgrp", "getpgid", "getsid",
    "capget", "umask", "getrlimit", "setrlimit", "rt_sigprocmask", "rt_sigreturn", "sigaltstack", "rt_sigpending",
    "rt_sigtimedwait", "rt_sigsuspend", "restart_syscall", "exit", "exit_group",
    // the socket to the host
    "sendmsg", "recvmsg", "sendto", "recvfrom", "shutdown", "getsockopt", "getsockname", "getpeername"};

// Refused calls worth telling the host about: a decoder that tries them is broken or
// subverted. They are trapped, so the helper learns of them; anything else outside the
// list above fails quietly. (A trap while every signal is blocked, as within
// posix_spawn, ends the process by SIGSYS, which the host reports alike.)
const char* const kNoted[] = {
    // network
    "socket", "socketpair", "connect", "bind", "listen", "accept", "accept4",
    // other programs and processes (clone, kill and tgkill by their arguments below)
    "execve", "execveat", "fork", "vfork", "ptrace", "process_vm_readv", "process_vm_writev", "tkill",
    "pidfd_open", "pidfd_send_signal", "pidfd_getfd", "rt_sigqueueinfo", "rt_tgsigqueueinfo",
    // changing files (open and openat by their flags below)
    "creat", "rename", "renameat", "renameat2", "unlink", "unlinkat", "mkdir", "mkdirat", "rmdir", "link", "linkat",
    "symlink", "symlinkat", "truncate", "chmod", "fchmod", "fchmodat", "chown", "fchown", "lchown", "fchownat",
    "mknod", "mknodat", "utime", "utimes", "utimensat", "futimesat", "setxattr", "lsetxattr", "fsetxattr",
    "removexattr", "lremovexattr", "fremovexattr", "io_uring_setup",
    // the sandbox itself
    "mount", "umount2", "chroot", "pivot_root", "unshare", "setns", "seccomp"};

std::atomic<int> g_refused{-1};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

// A trapped call fails with EPERM, and the first one is remembered for the answer to
// the host.
void OnRefusedCall(int, siginfo_t* info, void* context) {
  int none = -1;
  g_refused.compare_exchange_strong(none, info->si_syscall);
  auto* uc = static_cast<ucontext_t*>(context);
#if defined(__x86_64__)
  uc->uc_mcontext.gregs[REG_RAX] = -EPERM;
#elif defined(__aarch64__)
  uc->uc_mcontext.regs[0] = static_cast<unsigned long long>(-EPERM);
#else
#error "no way to answer a refused system call on this processor"
#endif
}

void CloseOtherDescriptors() {
  if (close_range(4, ~0u, 0) == 0) return;
  const long last = sysconf(_SC_OPEN_MAX);
  for (long fd = 4; fd < last; ++fd) close(static_cast<int>(fd));
}

class TFilter {
 public:
  TFilter() : ctx_(seccomp_init(SCMP_ACT_ERRNO(EPERM))) {}
  ~TFilter() {
    if (ctx_) seccomp_release(ctx_);
  }
  // Adds a rule; a call this processor does not have is skipped.
  void Add(uint32_t action, const char* name, std::initializer_list<scmp_arg_cmp> args = {}) {
    const int number = seccomp_syscall_resolve_name(name);
    if (number < 0 || !ok_) return;
    const int rc = seccomp_rule_add_array(ctx_, action, number, static_cast<unsigned>(args.size()), args.begin());
    if (rc != 0) Fail(std::string("seccomp rule for ") + name, -rc);
  }
  std::string Load() {
    if (!ctx_) return "seccomp_init failed";
    if (ok_) {
      const int rc = seccomp_attr_set(ctx_, SCMP_FLTATR_CTL_TSYNC, 1);
      if (rc != 0) Fail("seccomp thread synchronisation", -rc);
    }
    if (ok_) {
      const int rc = seccomp_load(ctx_);
      if (rc != 0) Fail("seccomp_load", -rc);
    }
    return error_;
  }

 private:
  void Fail(const std::string& what, int error) {
    if (!ok_) return;
    ok_ = false;
    error_ = what + ": " + std::strerror(error);
  }
  scmp_filter_ctx ctx_;
  bool ok_ = true;
  std::string error_;
};

}  // namespace

std::string LockDown(uint64_t memoryLimit) {
  CloseOtherDescriptors();

  // A crashing plug-in writes no core file.
  const rlimit noCore{0, 0};
  if (setrlimit(RLIMIT_CORE, &noCore) != 0) return std::string("RLIMIT_CORE: ") + std::strerror(errno);
#if !defined(LUMESA_ADDRESS_SANITIZER)
  // The sanitizer's shadow memory alone is beyond any such limit; the host has it watch
  // the resident size instead.
  if (memoryLimit > 0) {
    const rlimit data{memoryLimit, memoryLimit};
    if (setrlimit(RLIMIT_DATA, &data) != 0) return std::string("RLIMIT_DATA: ") + std::strerror(errno);
  }
#else
  (void)memoryLimit;
#endif
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return std::string("no_new_privs: ") + std::strerror(errno);

  struct sigaction action {};
  action.sa_sigaction = OnRefusedCall;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  if (sigaction(SIGSYS, &action, nullptr) != 0) return std::string("SIGSYS: ") + std::strerror(errno);

  TFilter filter;
  for (const char* name : kAllowed) filter.Add(SCMP_ACT_ALLOW, name);
  for (const char* name : kNoted) filter.Add(SCMP_ACT_TRAP, name);
  // Files open for reading only: any of these flags means writing, creating or
  // truncating.
  for (const scmp_datum_t flag : {O_WRONLY, O_RDWR, O_CREAT, O_TRUNC, O_TMPFILE & ~O_DIRECTORY}) {
    filter.Add(SCMP_ACT_TRAP, "open", {SCMP_A1(SCMP_CMP_MASKED_EQ, flag, flag)});
    filter.Add(SCMP_ACT_TRAP, "openat", {SCMP_A2(SCMP_CMP_MASKED_EQ, flag, flag)});
  }
  const scmp_datum_t writing = O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | (O_TMPFILE & ~O_DIRECTORY);
  filter.Add(SCMP_ACT_ALLOW, "open", {SCMP_A1(SCMP_CMP_MASKED_EQ, writing, 0)});
  filter.Add(SCMP_ACT_ALLOW, "openat", {SCMP_A2(SCMP_CMP_MASKED_EQ, writing, 0)});
  // Threads, not processes. clone3 hides its flags from the filter: answered as
  // missing, it makes the C library fall back to clone.
  filter.Add(SCMP_ACT_ALLOW, "clone", {SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, CLONE_THREAD)});
  filter.Add(SCMP_ACT_TRAP, "clone", {SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, 0)});
  filter.Add(SCMP_ACT_ERRNO(ENOSYS), "clone3");
  filter.Add(SCMP_ACT_ERRNO(ENOSYS), "openat2");
  // Signals to this process only (abort() among them).
  const scmp_datum_t self = static_cast<scmp_datum_t>(getpid());
  for (const char* name : {"kill", "tgkill"}) {
    filter.Add(SCMP_ACT_ALLOW, name, {SCMP_A0(SCMP_CMP_EQ, self)});
    filter.Add(SCMP_ACT_TRAP, name, {SCMP_A0(SCMP_CMP_NE, self)});
  }
  filter.Add(SCMP_ACT_ALLOW, "prlimit64", {SCMP_A0(SCMP_CMP_EQ, 0)});
  filter.Add(SCMP_ACT_ALLOW, "prlimit64", {SCMP_A0(SCMP_CMP_EQ, self)});
  // Handlers of anything but SIGSYS, which keeps ours.
  filter.Add(SCMP_ACT_ALLOW, "rt_sigaction", {SCMP_A0(SCMP_CMP_NE, SIGSYS)});
  filter.Add(SCMP_ACT_TRAP, "rt_sigaction", {SCMP_A0(SCMP_CMP_EQ, SIGSYS)});
  // Asking whether a descriptor is a terminal; nothing that pushes input into one.
  filter.Add(SCMP_ACT_ALLOW, "ioctl", {SCMP_A1(SCMP_CMP_EQ, TCGETS)});
  filter.Add(SCMP_ACT_ALLOW, "ioctl", {SCMP_A1(SCMP_CMP_EQ, FIONREAD)});
  // Descriptor flags, seals and locks; not the commands that aim signals elsewhere
  // (F_SETOWN, F_SETSIG) or watch other files (F_NOTIFY, F_SETLEASE).
  for (const scmp_datum_t command : {F_DUPFD, F_DUPFD_CLOEXEC, F_GETFD, F_SETFD, F_GETFL, F_SETFL, F_GETLK, F_SETLK,
                                     F_SETLKW, F_OFD_GETLK, F_OFD_SETLK, F_OFD_SETLKW, F_ADD_SEALS, F_GET_SEALS})
    filter.Add(SCMP_ACT_ALLOW, "fcntl", {SCMP_A1(SCMP_CMP_EQ, command)});
  return filter.Load();
}

int TakeRefusedCall() { return g_refused.exchange(-1); }

std::string SystemCallName(int number) {
  char* name = seccomp_syscall_resolve_num_arch(SCMP_ARCH_NATIVE, number);
  const std::string result = name ? name : "?";
  std::free(name);
  return result;
}
