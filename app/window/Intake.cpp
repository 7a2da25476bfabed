// SPDX-License-Identifier: GPL-3.0-or-later
#include "Intake.h"

#include <cerrno>
#include <cstdio>

#include <QCoreApplication>

#include "Exceptions.h"
#include "Rbcbutil.h"
#include "Strings.h"
#include "TempFiles.h"

// Reserves temporary bitmap names by creating the files themselves, and formats the size report
// and file name that a caption shows.
std::string MakeTempBitmapName() {
  std::string candidate;
  for (int attempt = 0; attempt < 65536; ++attempt) {
    candidate = TempFolder() + "/" + ExtractBaseName(TmpNam()) + ".bmp";
    // Creation doubles as the test for a free name, so nobody can claim it in between.
    if (CreateExclusive(candidate)) return candidate;
    if (errno != EEXIST) break;  // the folder refuses files: more names won't help
  }
  throw Exception(FillIn(QCoreApplication::translate("Exception", "一時ファイル %1を作れません"), {candidate}));
}

std::string MakeReport(int64_t sourceSize, int64_t jpegSize) {
  char text[96];
  if (sourceSize == 0) {
    std::snprintf(text, sizeof text, "%lld→%lld (-%%)", static_cast<long long>(sourceSize),
                  static_cast<long long>(jpegSize));
  } else {
    // Dividing as doubles keeps the ratio: 45 / 900 is 0.05, shown as 5%, where integers would
    // give 0.
    const double percent = static_cast<double>(jpegSize) / static_cast<double>(sourceSize) * 100.0;
    std::snprintf(text, sizeof text, "%lld→%lld (%.0f%%)", static_cast<long long>(sourceSize),
                  static_cast<long long>(jpegSize), percent);
  }
  return text;
}

std::string CaptionFileName(const std::string& path) { return ExtractFileName(path); }
