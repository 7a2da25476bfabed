// SPDX-License-Identifier: GPL-3.0-or-later
// The command line of lumesa-cli.
#pragma once

#include <QRgb>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Amounts.h"
#include "BatchChoices.h"
#include "JpegCodec.h"
#include "Report.h"

enum class CliCommand { None, Score, Encode, Curve };

// The engine's names the command line speaks in.
using batch::kMaxJobs;
using batch::ParseByteCount;
using batch::ParseDecimal;
using batch::QualityChoice;
using batch::ReportFormat;

// encode's and curve's inputs, output folder and encoder choices are the batch's.
struct CliArguments : batch::BatchChoices {
  CliCommand command = CliCommand::None;
  bool help = false;
  bool version = false;
  ReportFormat format = ReportFormat::Table;
  // score
  std::string original, distorted;
  // The output keys asked for, in output order (every key when --metrics is absent).
  std::vector<std::string> keys;
  int jobs = 0;  // 0: one per core
  // encode in pipelines
  std::string filesFrom;  // "-": standard input
  bool nullSeparated = false;
  bool dryRun = false;
  std::string reportPath, resumePath;
  bool stream = false;  // encode - -o -
};

// Every output key of score, in output order.
const std::vector<std::string>& AllScoreKeys();

// The text of --help; it names every option of the parser.
std::string HelpText();
// Every spelling of every option the parser takes.
std::vector<std::string> OptionNames();

// Parses argv[1..]. Returns false with a message (English, without the program's
// name) on wrong usage.
bool ParseCliArguments(const std::vector<std::string>& args, CliArguments& parsed, std::string& error);
