// SPDX-License-Identifier: GPL-3.0-or-later
// What a batch encode is asked to do: the same choices whether they come from
// lumesa-cli's command line or from the window's batch.
#pragma once

#include <QRgb>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Format.h"
#include "JpegCodec.h"
#include "Pipeline.h"

namespace batch {

// The most workers a batch runs at once.
constexpr int kMaxJobs = 256;

// How encode chooses each JPEG's quality.
enum class QualityChoice { Fixed, MaxBytes, MinScore };

struct BatchChoices {
  std::vector<std::string> inputs;
  std::string outputDir;
  QualityChoice choice = QualityChoice::Fixed;
  int64_t maxBytes = 0;
  double minScore = 0;
  jpegcodec::Options options;  // quality 90 unless chosen otherwise
  // The format written, with its own choices; its quality and markers are unused
  // (options above holds them). Every choice of options is JPEG's alone.
  formats::Options fileFormat;
  // Each of 4:2:0 and 4:4:4 meets the bound, the better is kept.
  bool autoSubsampling = false;
  bool keepMetadata = false;
  bool score = false;
  bool recursive = false;
  bool overwrite = false;
  // What transparent pixels are laid on; none: the colours stored under them.
  std::optional<QRgb> background;
  // The report's last column, color: the space each picture was read in, or why its
  // own could not be used, in English (the command line's report).
  bool colorColumn = false;
  PipelineChoices pipeline;
};

}  // namespace batch
