// SPDX-License-Identifier: GPL-3.0-or-later
// Two test screens side by side, as a laptop's panel and a desk monitor: "high" (device
// pixel ratio 2, where windows start) and "low" (ratio 1), on Qt's offscreen platform.
// Qt reads them from a file when the application starts, so a test program calls this
// from a namespace-scope initialiser, before main's QApplication. Header-only.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string>

inline bool UseTwoTestScreens() {
  static char screensFile[] = "/tmp/lumesa-screens-XXXXXX";
  const int fd = mkstemp(screensFile);
  if (fd < 0) return false;
  std::atexit([] { unlink(screensFile); });
  const std::string config =
      R"({"screens": [{"name": "high", "x": 0, "y": 0, "width": 3200, "height": 2400, "dpr": 2},)"
      R"( {"name": "low", "x": 1600, "y": 0, "width": 1600, "height": 1200, "dpr": 1}]})";
  const bool written = write(fd, config.data(), config.size()) == static_cast<ssize_t>(config.size());
  close(fd);
  unsetenv("QT_SCALE_FACTOR");
  return written &&
         setenv("QT_QPA_PLATFORM", (std::string("offscreen:configfile=") + screensFile).c_str(), 1) == 0;
}
