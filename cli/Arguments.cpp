// SPDX-License-Identifier: GPL-3.0-or-later
#include "Arguments.h"

#include <algorithm>

namespace {
// What each name of --metrics prints. Butteraugli computes both of its figures.
struct MetricName {
  const char* name;
  std::vector<std::string> keys;
};

const std::vector<MetricName>& MetricNames() {
  static const std::vector<MetricName> names = {
      {"ssimulacra2", {"ssimulacra2"}},
      {"butteraugli", {"butteraugli", "butteraugli_3norm"}},
      {"butteraugli_3norm", {"butteraugli_3norm"}},
      {"psnr", {"psnr"}},
  };
  return names;
}

bool ParseMetrics(const std::string& list, std::vector<std::string>& keys, std::string& error) {
  std::vector<std::string> wanted;
  size_t start = 0;
  for (;;) {
    const size_t comma = list.find(',', start);
    const std::string name =
        list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    const auto known = std::find_if(MetricNames().begin(), MetricNames().end(),
                                    [&](const MetricName& m) { return name == m.name; });
    if (known == MetricNames().end()) {
      error = "unknown metric '" + name + "' (known: ssimulacra2, butteraugli, butteraugli_3norm, psnr)";
      return false;
    }
    wanted.insert(wanted.end(), known->keys.begin(), known->keys.end());
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  keys.clear();
  for (const std::string& key : AllScoreKeys())
    if (std::find(wanted.begin(), wanted.end(), key) != wanted.end()) keys.push_back(key);
  return true;
}
}  // namespace

const std::vector<std::string>& AllScoreKeys() {
  static const std::vector<std::string> keys = {"ssimulacra2", "butteraugli", "butteraugli_3norm", "psnr"};
  return keys;
}

bool ParseCliArguments(const std::vector<std::string>& args, CliArguments& parsed, std::string& error) {
  parsed = CliArguments();
  parsed.keys = AllScoreKeys();
  std::vector<std::string> positional;
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
      positional.push_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "-h" || arg == "--help") {
      parsed.help = true;
    } else if (arg == "--json") {
      parsed.json = true;
    } else if (arg == "--metrics" || arg.rfind("--metrics=", 0) == 0) {
      std::string list;
      if (arg == "--metrics") {
        if (i + 1 == args.size()) {
          error = "--metrics needs a list of metrics";
          return false;
        }
        list = args[++i];
      } else {
        list = arg.substr(std::string("--metrics=").size());
      }
      if (!ParseMetrics(list, parsed.keys, error)) return false;
    } else {
      error = "unknown option '" + arg + "'";
      return false;
    }
  }
  if (parsed.help) return true;
  if (positional.empty()) {
    error = "missing command";
    return false;
  }
  if (positional[0] != "score") {
    error = "unknown command '" + positional[0] + "'";
    return false;
  }
  if (positional.size() < 3) {
    error = positional.size() == 1 ? "score: missing ORIGINAL and DISTORTED pictures"
                                   : "score: missing DISTORTED picture";
    return false;
  }
  if (positional.size() > 3) {
    error = "score: unexpected argument '" + positional[3] + "'";
    return false;
  }
  parsed.original = positional[1];
  parsed.distorted = positional[2];
  return true;
}
