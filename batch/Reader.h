// SPDX-License-Identifier: GPL-3.0-or-later
// Reading pictures for a batch (and lumesa-cli's score and curve) as the window's main
// view reads them, from several workers at once.
#pragma once

#include <QImage>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "BatchChoices.h"
#include "Reasons.h"

class TSpiSandbox;
namespace colour {
class ColourSpace;
}

namespace batch {

// The color a report gives for a picture: empty when untagged, the space's name
// ("sRGB", "Display P3"), or why the picture's own description was not used.
std::string ColourColumn(const std::shared_ptr<const colour::ColourSpace>& space);
// Only that reason; empty when there is none.
std::string ColourNote(const std::shared_ptr<const colour::ColourSpace>& space);

class PictureReader {
 public:
  PictureReader();
  ~PictureReader();

  // Transparent pixels are laid on this colour from now on; without one, the colours
  // stored under them are taken as they are.
  void SetBackground(std::optional<QRgb> colour) { background_ = colour; }

  // The picture of the file, or false with the reason. Workers call it side by side,
  // each with its own slot (0 to kMaxJobs - 1): a plug-in is promised one call at a
  // time, so each slot has a plug-in helper process of its own. colour, when given,
  // receives the colour space of the picture's pixels (null: sRGB).
  bool Read(const std::string& path, QImage& image, Why& reason, int slot = 0,
            std::shared_ptr<const colour::ColourSpace>* colour = nullptr);
  // The same with the reason in English.
  bool Read(const std::string& path, QImage& image, std::string& reason, int slot = 0,
            std::shared_ptr<const colour::ColourSpace>* colour = nullptr);

  // The extensions (".png", lower case) a folder walk takes: the program's own and
  // those the plug-ins announce.
  std::vector<std::string> Extensions();

 private:
  TSpiSandbox& Host(int slot);
  // Why no plug-in gave the picture of the file.
  Why PluginRefusal(const std::string& path, int slot);

  std::once_flag folderRead_;
  std::string folder_;
  std::unique_ptr<TSpiSandbox> hosts_[kMaxJobs];
  std::optional<QRgb> background_;
};

}  // namespace batch
