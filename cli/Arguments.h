// SPDX-License-Identifier: GPL-3.0-or-later
// The command line of lumesa-cli.
#pragma once

#include <QRgb>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "JpegCodec.h"

enum class CliCommand { None, Score, Encode, Curve };
enum class ReportFormat { Table, Csv, Json };

// How encode chooses each JPEG's quality.
enum class QualityChoice { Fixed, MaxBytes, MinScore };

struct CliArguments {
  CliCommand command = CliCommand::None;
  bool help = false;
  bool version = false;
  ReportFormat format = ReportFormat::Table;
  // score
  std::string original, distorted;
  // The output keys asked for, in output order (every key when --metrics is absent).
  std::vector<std::string> keys;
  // encode and curve
  std::vector<std::string> inputs;
  std::string outputDir;
  QualityChoice choice = QualityChoice::Fixed;
  int64_t maxBytes = 0;
  double minScore = 0;
  jpegcodec::Options options;  // quality 90 unless -q says otherwise
  // --subsampling auto: each of 4:2:0 and 4:4:4 meets the bound, the better is kept.
  bool autoSubsampling = false;
  bool keepMetadata = false;
  int jobs = 0;  // 0: one per core
  bool score = false;
  bool recursive = false;
  bool overwrite = false;
  // What transparent pixels are laid on; none: the colours stored under them.
  std::optional<QRgb> background;
};

// The most workers -j takes.
constexpr int kMaxJobs = 256;

// Every output key of score, in output order.
const std::vector<std::string>& AllScoreKeys();

// "250k", "1.5M", "2Mi", "4096": bytes, with k = 1000, M = 1000000, Ki = 1024 and
// Mi = 1048576; false for anything else, zero or less, or a fraction of a byte.
bool ParseByteCount(const std::string& text, int64_t& bytes);

// The text of --help; it names every option of the parser.
std::string HelpText();
// Every spelling of every option the parser takes.
std::vector<std::string> OptionNames();

// Parses argv[1..]. Returns false with a message (English, without the program's
// name) on wrong usage.
bool ParseCliArguments(const std::vector<std::string>& args, CliArguments& parsed, std::string& error);
