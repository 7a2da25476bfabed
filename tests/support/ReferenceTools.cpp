// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReferenceTools.h"

#include <QProcess>
#include <QStandardPaths>

#include "TestFiles.h"

std::string WritePpm(const QImage& picture, const std::string& path) {
  // P6 wants three bytes a pixel in the order red, green, blue, which is what this format holds
  // whatever the source picture used.
  const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
  const std::string header =
      "P6\n" + std::to_string(rgb.width()) + " " + std::to_string(rgb.height()) + "\n255\n";
  std::vector<uint8_t> bytes(header.begin(), header.end());
  for (int y = 0; y < rgb.height(); ++y) {
    const uchar* row = rgb.constScanLine(y);
    // QImage pads its rows to a multiple of four bytes and P6 allows no padding, so only the
    // pixels are copied: a width of 9 takes 27 bytes of a 28-byte row.
    bytes.insert(bytes.end(), row, row + 3 * rgb.width());
  }
  WriteBytes(path, bytes);
  return path;
}

namespace {
// Runs a tool on stdin bytes or a file; its standard output, or nothing on failure.
bool Run(const char* tool, const QStringList& args, const std::vector<uint8_t>& input, QByteArray& out,
         QByteArray* err = nullptr) {
  const QString program = QStandardPaths::findExecutable(tool);
  if (program.isEmpty()) return false;
  QProcess process;
  process.start(program, args);
  if (!input.empty())
    process.write(reinterpret_cast<const char*>(input.data()), static_cast<qint64>(input.size()));
  // Signals end of input. A tool reading its standard input would otherwise wait for more until
  // the timeout below.
  process.closeWriteChannel();
  // False after a minute without an end, and also when the program could not be started.
  if (!process.waitForFinished(60000)) return false;
  out = process.readAllStandardOutput();
  if (err) *err = process.readAllStandardError();
  return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}
}  // namespace

std::vector<uint8_t> Cjpeg(const std::vector<std::string>& args, const std::string& input) {
  QStringList list;
  for (const auto& a : args) list << QString::fromStdString(a);
  list << QString::fromStdString(input);
  QByteArray out;
  // The picture is named as the last argument, so nothing goes to standard input.
  if (!Run("cjpeg", list, {}, out)) return {};
  return std::vector<uint8_t>(out.begin(), out.end());
}

bool DjpegAccepts(const std::vector<uint8_t>& jpeg) {
  QByteArray out, err;
  // Any text on standard error counts as a refusal, even when the exit code is zero.
  return Run("djpeg", {"-ppm"}, jpeg, out, &err) && err.isEmpty() && !out.isEmpty();
}
