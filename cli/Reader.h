// SPDX-License-Identifier: GPL-3.0-or-later
// Reading pictures for lumesa-cli as the window reads them, from several workers.
#pragma once

#include <QImage>
#include <mutex>
#include <string>
#include <vector>

#include "Rsub.h"

class PictureReader {
 public:
  // The picture of the file, or false with the reason in English. Safe to call from
  // several threads: plug-ins are promised one call at a time, so their decodes take
  // turns; the program's own readers run side by side.
  bool Read(const std::string& path, QImage& image, std::string& reason);

  // The extensions (".png", lower case) a folder walk takes: the program's own and
  // those the plug-ins announce.
  std::vector<std::string> Extensions();

 private:
  void LoadPlugins();

  std::mutex pluginTurn_;
  std::once_flag pluginsLoaded_;
  TSpiload spiload_;
  std::string folder_;
};
