// SPDX-License-Identifier: GPL-3.0-or-later
// The conversation between the plug-in host and its helper process (SpiSandbox.h).
// One message per record on a SOCK_SEQPACKET socket pair, so a message never arrives
// in pieces or glued to the next; a decoded picture travels as a sealed memfd
// attached to its answer, never through the socket itself. Both ends come from one
// build, so records are in the machine's own layout.
#pragma once

#include <cstdint>
#include <string>

// Built with AddressSanitizer (by GCC or Clang): its shadow memory leaves no room for
// a memory limit on the helper, and the sanitizer's own limits take its place.
#if defined(__SANITIZE_ADDRESS__)
#define LUMESA_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUMESA_ADDRESS_SANITIZER 1
#endif
#endif

namespace spichannel {

// A descriptor owned by one object, closed with it.
class TFd {
 public:
  TFd() = default;
  explicit TFd(int fd) : fd_(fd) {}
  ~TFd() { Reset(); }
  TFd(TFd&& other) noexcept : fd_(other.Release()) {}
  TFd& operator=(TFd&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;

  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void Reset(int fd = -1);

 private:
  int fd_ = -1;
};

// The helper finds its end of the socket here; nothing else is open beyond stderr.
constexpr int kHelperSocketFd = 3;

enum Kind : uint32_t {
  // Requests of the host; text is the folder or the file.
  kLoad = 1,
  kSelect = 2,
  kDecode = 3,  // the file again, so a helper started afresh chooses its plug-in first
  // Answers of the helper.
  kLoaded = 101,   // count: how many kPlugin records follow, then one kExtensions
  kPlugin = 102,   // text: a kept plug-in's path, in the order they are asked
  kSelected = 103, // result; index: the plug-in that accepted the file
  // result; width, height, stride; with kYes the picture's memfd, whose rows are
  // followed by profileSize bytes of the colour profile the plug-in handed over
  kDecoded = 104,
  kExtensions = 105,  // text: the patterns the plug-ins announce ("*.tif;*.gif")
};

// kNo: no plug-in takes the file; kDamaged and kTooLarge: the one that took it could not
// decode it for that reason.
enum Result : int32_t { kNo = 0, kYes = 1, kOutOfMemory = 2, kDamaged = 3, kTooLarge = 4 };

struct Header {
  uint32_t kind = 0;
  int32_t result = kNo;
  int32_t count = 0;  // kLoaded: plug-ins kept; kSelected: index of the one chosen
  int32_t width = 0, height = 0, stride = 0;
  // A system call the sandbox refused while the request ran, or -1; its name is
  // the answer's text.
  int32_t refusedCall = -1;
  uint32_t profileSize = 0;  // kDecoded: at most kMaxColourProfile (Rsub.h)
};

// Paths and system-call names; a longer text is a broken message.
constexpr size_t kMaxText = 8192;

struct Message {
  Header head;
  std::string text;
  TFd fd;  // the descriptor that came with it, if any
};

// Sends one message, attaching attachFd when it is ≥ 0. False when the peer is gone
// (no SIGPIPE is raised).
bool Send(int socket, const Header& head, const std::string& text = {}, int attachFd = -1);

enum class Received { Message, Nothing, Closed, Broken };
// Receives one message; waits for it only when wait is set (else Nothing when none is
// there). Broken: a record of the wrong size, a text too long, more than one
// descriptor, or a failure of the socket; whatever descriptors came are closed.
Received Receive(int socket, Message& out, bool wait);

}  // namespace spichannel
