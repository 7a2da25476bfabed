// SPDX-License-Identifier: GPL-3.0-or-later
#include "FuzzSupport.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <new>

#include <QImage>

#include "Exceptions.h"

// Gives a reader its input as a file, absorbs the refusals it may throw and reads back the picture
// it made. The helpers share no state. One file serves the whole process, so a returned path shows
// only the latest input.
const std::string& WriteInputFile(const uint8_t* data, size_t size, const std::string& name) {
  // An anonymous file in memory, named through /proc: nothing is left on disk, even
  // when a crash ends the process.
  static const int fd = ::memfd_create(name.c_str(), MFD_CLOEXEC);
  static const std::string path = "/proc/self/fd/" + std::to_string(fd);
  // Emptied first, so a shorter input keeps no tail of the one before.
  if (fd < 0 || ::ftruncate(fd, 0) != 0) std::abort();
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pwrite(fd, data + done, size - done, static_cast<off_t>(done));
    if (n <= 0) std::abort();
    done += static_cast<size_t>(n);
  }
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
  // Rounded up to whole bytes: 10 pixels of 1 bit take (10 + 7) / 8 = 2.
  const qsizetype rowBytes = (static_cast<qsizetype>(image.width()) * image.depth() + 7) / 8;
  // Volatile, so that the reads cannot be optimised away.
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
