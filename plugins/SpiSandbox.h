// SPDX-License-Identifier: GPL-3.0-or-later
// TSpiSandbox: the plug-in host of the program, run in a helper process.
//
// Plug-ins decode files from anywhere with large C libraries; one that crashes, hangs
// or is subverted by a crafted file must not take the window down or act with the
// user's rights. So the in-process host (TSpiload) runs in lumesa-spi-helper, which
// locks itself down before it reads any file (no network, no new programs, no file
// written, a memory limit), and this class forwards the same calls to it. The helper
// is started by LoadPlugins and started again after any failure; each request has a
// time limit; every answer is checked before it is believed.
//
// Callers keep calling the TSpiload methods. SelectPlugin and DecodePicture also throw
// ESpiPluginFailed (the plug-in crashed, took too long, tried something forbidden, or
// the helper could not be started) and ESpiCancelled (the user gave up waiting); the
// picture the caller had is untouched by either. The records of Plugins() carry the
// plug-ins' paths only: the libraries are loaded in the helper, not here.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "Exceptions.h"
#include "Rsub.h"
#include "SpiChannel.h"

// A plug-in failed on a file; the message names the file and what happened.
class ESpiPluginFailed : public Exception {
 public:
  using Exception::Exception;
};

// The user cancelled the wait for a plug-in; nothing is to be reported.
class ESpiCancelled : public Exception {
 public:
  ESpiCancelled() : Exception("cancelled") {}
};

// How the host waits for the helper's answer. The default blocks in poll(); the window
// installs one that keeps painting and offers a Cancel button.
class TSpiWaiter {
 public:
  enum class Outcome { Ready, TimedOut, Cancelled };
  using Deadline = std::chrono::steady_clock::time_point;
  virtual ~TSpiWaiter() = default;
  // Waits until fd can be read (an answer, or the helper gone) or the deadline passes.
  // what names the file being read, or the plug-in folder being loaded.
  virtual Outcome Wait(int fd, Deadline deadline, const std::string& what);
};

class TSpiSandbox : public TSpiload {
 public:
  static constexpr int kDefaultTimeoutSeconds = 30;
  // Enough for the largest picture (2^28 pixels, 768 MB) decoded with room to spare.
  static constexpr int kDefaultMemoryLimitMb = 4096;

  // Runs the helper program at helperPath; by default lumesa-spi-helper of the
  // installed program (PREFIX/libexec/lumesa), else the one beside the running program.
  TSpiSandbox();
  explicit TSpiSandbox(std::string helperPath);
  ~TSpiSandbox() override;

  // Never throws: a helper that cannot start or fails here leaves no plug-ins and says
  // why on stderr; the next file offered to a plug-in tries again.
  bool LoadPlugins(const std::string& folder) override;
  bool SelectPlugin(const std::string& fileName) override;
  bool DecodePicture() override;
  // What the plug-ins announced when the helper loaded them.
  std::vector<std::string> AnnouncedExtensions() const override { return Extensions; }

  // The limit for each request; takes effect at the next one.
  void SetTimeout(std::chrono::milliseconds timeout) { Timeout = timeout; }
  std::chrono::milliseconds GetTimeout() const { return Timeout; }
  // The helper's memory limit in MB (0: none); takes effect at its next start. The
  // sanitized build has the sanitizer watch the helper's resident size instead.
  void SetMemoryLimitMb(int megabytes) { MemoryLimitMb = megabytes; }
  // How SelectPlugin and DecodePicture wait (LoadPlugins always blocks); nullptr: the
  // blocking default. The waiter must outlive its use here.
  void SetWaiter(TSpiWaiter* waiter) { Waiter = waiter; }

  // The running helper's process id, or -1 (for tests and diagnostics).
  pid_t HelperPid() const { return Pid; }

 private:
  enum class Failure { Crashed, TimedOut, Forbidden, Broken };

  void StartHelper(const std::string& what);
  // Kills the helper, if any, and returns its wait status.
  int StopHelper();
  // Starts the helper when none runs (or the one running is gone or talks out of
  // turn), loading the plug-in folder into it; true when it started one.
  bool EnsureHelper(const std::string& what);
  // Sends a request and receives its answer; every failure stops the helper and
  // throws. what names the file (or folder) for the messages.
  spichannel::Message Ask(uint32_t kind, const std::string& text, uint32_t answerKind, const std::string& what,
                          TSpiWaiter::Deadline deadline);
  spichannel::Message Receive(uint32_t answerKind, const std::string& what, TSpiWaiter::Deadline deadline);
  // Loads the folder into the running helper and rebuilds the list of records.
  void LoadIntoHelper(const std::string& what);
  [[noreturn]] void Fail(Failure failure, const std::string& what, const std::string& detail = {});
  // The decoded picture of an answer, over the shared block; null for a refusal.
  QImage MapPicture(const spichannel::Message& answer, const std::string& what);
  // The colour profile that follows the rows in the same block.
  std::vector<uint8_t> ReadProfile(const spichannel::Message& answer, const std::string& what);

  std::string HelperPath;
  std::chrono::milliseconds Timeout{std::chrono::seconds(kDefaultTimeoutSeconds)};
  int MemoryLimitMb = kDefaultMemoryLimitMb;
  TSpiWaiter* Waiter = nullptr;

  pid_t Pid = -1;
  spichannel::TFd Socket;
  bool FolderLoaded = false;  // LoadPlugins was called: a new helper loads the folder
  std::vector<std::string> PluginPaths;
  std::vector<std::string> Extensions;
  bool Busy = false;  // a request is under way (a waiter may run the event loop)
};
