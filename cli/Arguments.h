// SPDX-License-Identifier: GPL-3.0-or-later
// The command line of lumesa-cli.
#pragma once

#include <string>
#include <vector>

struct CliArguments {
  bool help = false;
  bool json = false;
  std::string original, distorted;
  // The output keys asked for, in output order (every key when --metrics is absent).
  std::vector<std::string> keys;
};

// Every output key, in output order.
const std::vector<std::string>& AllScoreKeys();

// Parses argv[1..]. Returns false with a message (English, without the program's
// name) on wrong usage.
bool ParseCliArguments(const std::vector<std::string>& args, CliArguments& parsed, std::string& error);
