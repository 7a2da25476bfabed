// SPDX-License-Identifier: GPL-3.0-or-later
// Stands in for lumesa-spi-helper and lies in one way, chosen by LUMESA_FORGE, so the
// tests see the host refuse each lie. It offers one plug-in that accepts every file.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "SpiChannel.h"

using namespace spichannel;

namespace {

// A memfd holding size bytes; sealable only when asked.
TFd Block(size_t size, bool sealable = true) {
  TFd fd(memfd_create("forged", MFD_CLOEXEC | (sealable ? MFD_ALLOW_SEALING : 0)));
  if (ftruncate(fd.Get(), static_cast<off_t>(size)) != 0) std::abort();
  return fd;
}

void Decoded(const std::string& forge) {
  Header head;
  head.kind = kDecoded;
  head.result = kYes;
  head.width = 2;
  head.height = 2;
  head.stride = 8;
  TFd fd;
  if (forge == "oversized") {
    // 1000 x 1000 pixels in a block of one page.
    head.width = head.height = 1000;
    head.stride = 3000;
    fd = Block(4096);
  } else if (forge == "short-rows") {
    head.stride = 4;
    fd = Block(4096);
  } else if (forge == "not-shared-memory") {
    fd = TFd(dup(kHelperSocketFd));
  } else if (forge == "unsealable") {
    fd = Block(4096, false);
  } else if (forge == "profile-beyond-block") {
    // Rows of 16 bytes and a profile said to follow them in a block of 20.
    head.profileSize = 4096;
    fd = Block(20);
  } else if (forge == "profile-too-large") {
    head.profileSize = 0xFFFFFFFFu;
    fd = Block(16);
  } else if (forge == "garbage") {
    const char junk[4] = {1, 2, 3, 4};
    if (write(kHelperSocketFd, junk, sizeof junk) != sizeof junk) std::abort();
    return;
  } else {
    fd = Block(16);
  }
  Send(kHelperSocketFd, head, {}, fd.Get());
}

}  // namespace

int main() {
  const char* env = std::getenv("LUMESA_FORGE");
  const std::string forge = env ? env : "";
  for (;;) {
    Message request;
    if (Receive(kHelperSocketFd, request, true) != Received::Message) return 0;
    Header head;
    switch (request.head.kind) {
      case kLoad:
        head.kind = kLoaded;
        head.count = 1;
        Send(kHelperSocketFd, head);
        head.kind = kPlugin;
        Send(kHelperSocketFd, head, "/forged/any.spi");
        head.kind = kExtensions;
        Send(kHelperSocketFd, head, "*.ok;*../../evil;*.a b;*.OK;*.x\n;y");
        break;
      case kSelect:
        head.kind = kSelected;
        head.result = kYes;
        head.count = forge == "index-beyond-list" ? 5 : 0;
        Send(kHelperSocketFd, head);
        break;
      case kDecode:
        Decoded(forge);
        break;
    }
  }
}
