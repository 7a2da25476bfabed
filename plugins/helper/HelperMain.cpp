// SPDX-License-Identifier: GPL-3.0-or-later
// lumesa-spi-helper: runs the decoder plug-ins for lumesa in a locked-down process and
// answers its requests on the socket it was given as descriptor 3 (SpiChannel.h).
// Started by the program (TSpiSandbox), never by a user.
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "Lockdown.h"
#include "Memory.h"
#include "Rsub.h"
#include "SpiChannel.h"

using namespace spichannel;

namespace {

const int kSocket = kHelperSocketFd;

[[noreturn]] void Quit(int code) {
  // No exit handlers: nothing of the plug-ins runs after the host is gone.
  std::fflush(stderr);
  _exit(code);
}

// Ends the process as soon as the host closes its end, even while a plug-in is stuck
// in a loop: a helper never outlives its host.
void WatchForHangUp() {
  std::thread([] {
    for (;;) {
      pollfd p{kSocket, 0, 0};
      if (poll(&p, 1, -1) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) Quit(0);
    }
  }).detach();
}

// Answers with the call the sandbox refused meanwhile, if any.
void Answer(Header head, std::string text = {}, int fd = -1) {
  const int refused = TakeRefusedCall();
  if (refused >= 0) {
    head.refusedCall = refused;
    text = SystemCallName(refused);
    fd = -1;
    std::fprintf(stderr, "lumesa-spi-helper: a plug-in called %s, which is not allowed\n", text.c_str());
  }
  if (!Send(kSocket, head, text, fd)) Quit(0);
}

class THelper {
 public:
  void Load(const std::string& folder) {
    host_.LoadPlugins(folder);
    chosenFor_.clear();
    // Asked here, once, so that no plug-in code runs for the open dialog; and before
    // the answer, which carries whatever the plug-ins were refused meanwhile.
    std::string patterns;
    for (const std::string& extension : host_.AnnouncedExtensions()) {
      if (patterns.size() + extension.size() + 2 > kMaxText) break;
      patterns += (patterns.empty() ? "*" : ";*") + extension;
    }
    int count = 0;
    for (const TSpi_plugin* p = host_.Plugins(); p; p = p->Next) ++count;
    Header head;
    head.kind = kLoaded;
    head.count = count;
    Answer(head);
    for (const TSpi_plugin* p = host_.Plugins(); p; p = p->Next) {
      Header plugin;
      plugin.kind = kPlugin;
      if (!Send(kSocket, plugin, p->Path)) Quit(0);
    }
    Header announced;
    announced.kind = kExtensions;
    if (!Send(kSocket, announced, patterns)) Quit(0);
  }

  void Select(const std::string& file) {
    chosenFor_.clear();  // the file may have changed since it was last asked about
    Header head;
    head.kind = kSelected;
    head.result = Choose(file) ? kYes : kNo;
    head.count = IndexOf(host_.Selected());
    Answer(head);
  }

  void Decode(const std::string& file) {
    Header head;
    head.kind = kDecoded;
    TFd block;
    try {
      if (Choose(file) && host_.DecodePicture()) {
        block = Share(host_.TakeBitmap().Image(), host_.TakeColourProfile(), head);
      } else if (host_.LastRefusal() == TSpiload::Refusal::NoMemory) {
        head.result = kOutOfMemory;
      } else if (host_.LastRefusal() == TSpiload::Refusal::Damaged) {
        head.result = kDamaged;
      } else if (host_.LastRefusal() == TSpiload::Refusal::TooLarge) {
        head.result = kTooLarge;
      }
    } catch (const std::bad_alloc&) {
      head.result = kOutOfMemory;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "lumesa-spi-helper: %s\n", e.what());
    }
    Answer(head, {}, block.Get());
  }

 private:
  // The plug-in for the file: the one chosen before, or asked anew (a helper started
  // again after a failure has chosen none).
  bool Choose(const std::string& file) {
    if (file == chosenFor_) return true;
    chosenFor_.clear();
    if (!host_.SelectPlugin(file)) return false;
    chosenFor_ = file;
    return true;
  }

  int IndexOf(const TSpi_plugin* chosen) const {
    int index = 0;
    for (const TSpi_plugin* p = host_.Plugins(); p; p = p->Next, ++index)
      if (p == chosen) return index;
    return -1;
  }

  // The picture's rows in a new memfd, then the colour profile; written rather than
  // mapped, so the kernel fills the pages without clearing them first.
  static TFd Share(QImage image, const std::vector<uint8_t>& profile, Header& head) {
    if (image.format() != QImage::Format_BGR888) image = image.convertToFormat(QImage::Format_BGR888);
    if (image.isNull()) throw std::bad_alloc();
    TFd fd(memfd_create("lumesa-picture", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (!fd.Valid()) throw std::bad_alloc();
    const size_t size = static_cast<size_t>(image.sizeInBytes());
    Write(fd.Get(), image.constBits(), size, 0);
    // The host took no larger one from a plug-in in its own process either.
    if (profile.size() <= kMaxColourProfile) {
      Write(fd.Get(), profile.data(), profile.size(), size);
      head.profileSize = static_cast<uint32_t>(profile.size());
    }
    head.result = kYes;
    head.width = image.width();
    head.height = image.height();
    head.stride = static_cast<int32_t>(image.bytesPerLine());
    return fd;
  }

  static void Write(int fd, const void* data, size_t size, size_t at) {
    const char* bytes = static_cast<const char*>(data);
    for (size_t done = 0; done < size;) {
      const ssize_t n = pwrite(fd, bytes + done, size - done, static_cast<off_t>(at + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) throw std::bad_alloc();
      done += static_cast<size_t>(n);
    }
  }

  TSpiload host_;
  std::string chosenFor_;
};

}  // namespace

int main(int argc, char** argv) {
  uint64_t memoryLimitMb = 0;
  for (int i = 1; i + 1 < argc; i += 2)
    if (std::strcmp(argv[i], "--memory-limit-mb") == 0) memoryLimitMb = std::strtoull(argv[i + 1], nullptr, 10);
  struct stat st;
  if (fstat(kSocket, &st) != 0 || !S_ISSOCK(st.st_mode)) {
    std::fprintf(stderr, "lumesa-spi-helper runs the decoder plug-ins for lumesa and is started by it.\n");
    return 2;
  }
  const std::string refused = LockDown(memoryLimitMb << 20);
  if (!refused.empty()) {
    std::fprintf(stderr, "lumesa-spi-helper: cannot lock itself down (%s); no plug-in runs\n", refused.c_str());
    return 3;
  }
  KeepFreedPictureMemory();
  WatchForHangUp();

  THelper helper;
  for (;;) {
    Message request;
    const Received received = Receive(kSocket, request, true);
    if (received != Received::Message) Quit(received == Received::Closed ? 0 : 4);
    switch (request.head.kind) {
      case kLoad:
        helper.Load(request.text);
        break;
      case kSelect:
        helper.Select(request.text);
        break;
      case kDecode:
        helper.Decode(request.text);
        break;
      default:
        Quit(4);
    }
  }
}
