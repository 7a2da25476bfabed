// SPDX-License-Identifier: GPL-3.0-or-later
#include "SpiChannel.h"

#include <errno.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace spichannel {

// Carries messages over a socket, each as one record: a Header, then up to kMaxText bytes of text,
// with at most one descriptor alongside. Send builds the record and passes it on in a single call;
// Receive takes it apart and gives a verdict. The text's length is read off the record's size, so
// both need a socket that keeps record boundaries. A received descriptor lives in a TFd, which
// closes the old one when given another.
void TFd::Reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

bool Send(int socket, const Header& head, const std::string& text, int attachFd) {
  if (text.size() > kMaxText) return false;
  std::vector<char> record(sizeof head + text.size());
  std::memcpy(record.data(), &head, sizeof head);
  if (!text.empty()) std::memcpy(record.data() + sizeof head, text.data(), text.size());

  iovec iov{record.data(), record.size()};
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  // Without a descriptor msg_control stays null, so no control data goes out. The caller still
  // owns attachFd afterwards.
  if (attachFd >= 0) {
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    cmsghdr* cmsg = CMSG_FIRSTHDR(&msg);
    cmsg->cmsg_level = SOL_SOCKET;
    cmsg->cmsg_type = SCM_RIGHTS;
    cmsg->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(cmsg), &attachFd, sizeof(int));
  }
  for (;;) {
    // MSG_NOSIGNAL turns a vanished peer into an error return instead of a SIGPIPE that would end
    // the process.
    const ssize_t sent = ::sendmsg(socket, &msg, MSG_NOSIGNAL);
    if (sent == static_cast<ssize_t>(record.size())) return true;
    if (sent < 0 && errno == EINTR) continue;
    return false;
  }
}

Received Receive(int socket, Message& out, bool wait) {
  out = Message();
  // One byte more than the largest record, so a longer one shows as truncated.
  std::vector<char> record(sizeof(Header) + kMaxText + 1);
  iovec iov{record.data(), record.size()};
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  // Room for one descriptor only: the kernel closes any beyond and says so.
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;

  ssize_t got;
  do {
    got = ::recvmsg(socket, &msg, MSG_CMSG_CLOEXEC | (wait ? 0 : MSG_DONTWAIT));
  } while (got < 0 && errno == EINTR);

  // Take every descriptor first, so each is closed whatever the verdict.
  int descriptors = 0;
  for (cmsghdr* cmsg = CMSG_FIRSTHDR(&msg); cmsg; cmsg = CMSG_NXTHDR(&msg, cmsg)) {
    if (cmsg->cmsg_level != SOL_SOCKET || cmsg->cmsg_type != SCM_RIGHTS) continue;
    // With a 16-byte cmsghdr, a cmsg_len of 20 gives (20 - 16) / 4 = 1. Alignment pads the buffer
    // to 24 bytes, so a second descriptor can fit.
    const size_t count = (cmsg->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (size_t i = 0; i < count; ++i) {
      int fd;
      std::memcpy(&fd, CMSG_DATA(cmsg) + i * sizeof(int), sizeof fd);
      if (++descriptors == 1)
        out.fd.Reset(fd);
      else
        ::close(fd);
    }
  }

  if (got < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK) return Received::Nothing;
    return errno == ECONNRESET ? Received::Closed : Received::Broken;
  }
  if (got == 0) return Received::Closed;
  if ((msg.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) || descriptors > 1 || static_cast<size_t>(got) < sizeof(Header) ||
      static_cast<size_t>(got) > sizeof(Header) + kMaxText) {
    // Drops the descriptor too, so a Broken verdict leaves the caller nothing to close.
    out.fd.Reset();
    return Received::Broken;
  }
  std::memcpy(&out.head, record.data(), sizeof(Header));
  out.text.assign(record.data() + sizeof(Header), static_cast<size_t>(got) - sizeof(Header));
  return Received::Message;
}

}  // namespace spichannel
