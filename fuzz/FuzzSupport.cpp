#include "FuzzSupport.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <QImage>
#include <cstdlib>
#include <new>
#include <vector>

#include "Exceptions.h"

namespace {
// Removed at exit (libFuzzer leaves through exit() when its time is up); it holds
// only the input files, no folders.
struct Scratch {
  std::string folder;
  ~Scratch() {
    if (folder.empty()) return;
    if (DIR* dir = ::opendir(folder.c_str())) {
      while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") ::unlink((folder + "/" + name).c_str());
      }
      ::closedir(dir);
    }
    ::rmdir(folder.c_str());
  }
};

const std::string& ScratchFolder() {
  static Scratch scratch;
  if (!scratch.folder.empty()) return scratch.folder;
  std::string tmpl = (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + std::string("/lumesa-fuzz-XXXXXX");
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!::mkdtemp(buf.data())) std::abort();
  scratch.folder = buf.data();
  return scratch.folder;
}
}  // namespace

const std::string& WriteInputFile(const uint8_t* data, size_t size, const std::string& name) {
  static std::string path;
  path = ScratchFolder() + "/" + name;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) std::abort();
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) std::abort();
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  return path;
}

void Refusable(const std::function<void()>& read) {
  try {
    read();
  } catch (const Exception&) {
  } catch (const std::bad_alloc&) {
  }
}

void TouchPixels(const QImage& image) {
  if (image.isNull()) return;
  const qsizetype rowBytes = (static_cast<qsizetype>(image.width()) * image.depth() + 7) / 8;
  volatile uint8_t sum = 0;
  for (int y = 0; y < image.height(); ++y) {
    const uchar* row = image.constScanLine(y);
    uint8_t s = 0;
    for (qsizetype i = 0; i < rowBytes; ++i) s ^= row[i];
    sum = sum ^ s;
  }
  if (image.format() == QImage::Format_Indexed8) {
    for (QRgb c : image.colorTable()) sum = sum ^ static_cast<uint8_t>(c);
  }
}
