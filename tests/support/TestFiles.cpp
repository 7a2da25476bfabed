// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestFiles.h"

#include <dirent.h>
#include <unistd.h>

#include <QDir>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "Files.h"
#include "TempFiles.h"

ScratchDir::ScratchDir() {
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/lumesa-test-XXXXXX";
  // mkdtemp overwrites the six X characters in place, so it needs a writable copy with its own
  // terminator.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!::mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  path_ = buf.data();
}

ScratchDir::~ScratchDir() { QDir(QString::fromStdString(path_)).removeRecursively(); }

QImage MakeTestImage(int width, int height) {
  // BGR888 stores blue first, which is why the offsets 0, 1 and 2 below are blue, green and red.
  QImage image(width, height, QImage::Format_BGR888);
  for (int y = 0; y < height; ++y) {
    uchar* row = image.scanLine(y);
    for (int x = 0; x < width; ++x) {
      // Runs from 0 at the left edge to 255 at the right: for width 9, x = 4 gives 4 * 255 / 8 =
      // 127. The lower bound of 1 avoids dividing by zero in a picture one pixel wide, where the
      // value is 0.
      row[3 * x] = static_cast<uchar>((x * 255) / std::max(1, width - 1));             // blue
      row[3 * x + 1] = static_cast<uchar>((y * 255) / std::max(1, height - 1));        // green
      // Squares of eight pixels: (0, 0) gives 30, (8, 0) gives 220 and (8, 8) gives 30 again.
      row[3 * x + 2] = static_cast<uchar>(((x / 8 + y / 8) % 2) ? 220 : 30);            // red
    }
  }
  return image;
}

// A file that cannot be opened reads as empty, the same as a file with no bytes.
std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

std::string SaveImage(const QImage& image, const std::string& path, const char* format) {
  // Throwing stops a test at its preparation instead of letting it go on without its picture.
  if (!image.save(QString::fromStdString(path), format)) throw std::runtime_error("cannot write " + path);
  return path;
}

std::string CorporaDir() {
  const char* env = std::getenv("LUMESA_CORPORA");
  // A variable set to nothing counts as unset, so the folder compiled in is used.
  const std::string dir = env && *env ? env : LUMESA_CORPORA_DIR;
  return DirectoryExists(dir) ? dir : "";
}

// Unlike CorporaDir, this returns the folder without looking whether it exists.
std::string TestDataDir() {
  const char* env = std::getenv("LUMESA_TESTDATA");
  return env && *env ? env : LUMESA_TESTDATA_DIR;
}

// Names come without their folder and in the order the system lists them, so a comparison with
// several names has to sort first. A folder that cannot be opened gives an empty list.
std::vector<std::string> TempFolderEntries() {
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(TempFolder().c_str())) {
    while (dirent* entry = ::readdir(dir)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
  }
  return names;
}
