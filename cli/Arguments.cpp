// SPDX-License-Identifier: GPL-3.0-or-later
#include "Arguments.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <functional>

#include "JpegOptions.h"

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

// A whole number in [low, high]; false for anything else.
bool ParseInt(const std::string& text, int low, int high, int& value) {
  if (text.empty() || text.size() > 9 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
    return false;
  value = std::atoi(text.c_str());
  return value >= low && value <= high;
}

bool ParseNumber(const std::string& text, double& value) {
  if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
  char* end = nullptr;
  errno = 0;
  value = std::strtod(text.c_str(), &end);
  return errno == 0 && *end == '\0' && std::isfinite(value);
}

const unsigned kScore = 1, kEncode = 2, kCurve = 4;

// What the parser itself must know of an option beyond applying it.
enum class Role { Plain, Help, ChoosesQuality, Csv, Json };

struct OptionRow {
  std::vector<const char*> names;
  bool takesValue;
  unsigned commands;  // where it is allowed
  // Applies the value; false with the error set.
  std::function<bool(CliArguments&, const std::string& value, std::string& error)> apply;
  Role role = Role::Plain;
  const char* missingValue = nullptr;  // the error for a value left out, when not "NAME needs a value"
};

bool Flag(bool& flag) {
  flag = true;
  return true;
}

const std::vector<OptionRow>& Options() {
  static const std::vector<OptionRow> options = {
      {{"-h", "--help"},
       false,
       kScore | kEncode | kCurve,
       [](CliArguments& a, const std::string&, std::string&) { return Flag(a.help); },
       Role::Help},
      {{"--json"},
       false,
       kScore | kEncode | kCurve,
       [](CliArguments& a, const std::string&, std::string&) {
         a.format = ReportFormat::Json;
         return true;
       },
       Role::Json},
      {{"--csv"},
       false,
       kEncode | kCurve,
       [](CliArguments& a, const std::string&, std::string&) {
         a.format = ReportFormat::Csv;
         return true;
       },
       Role::Csv},
      {{"--metrics"},
       true,
       kScore,
       [](CliArguments& a, const std::string& v, std::string& e) { return ParseMetrics(v, a.keys, e); },
       Role::Plain,
       "--metrics needs a list of metrics"},
      {{"-o", "--output"},
       true,
       kEncode,
       [](CliArguments& a, const std::string& v, std::string& e) {
         a.outputDir = v;
         if (v.empty()) e = "-o needs a folder";
         return !v.empty();
       }},
      {{"-q", "--quality"},
       true,
       kEncode,
       [](CliArguments& a, const std::string& v, std::string& e) {
         if (ParseInt(v, 1, 100, a.options.quality)) return true;
         e = "-q needs a quality from 1 to 100, not '" + v + "'";
         return false;
       },
       Role::ChoosesQuality},
      {{"--max-bytes"},
       true,
       kEncode,
       [](CliArguments& a, const std::string& v, std::string& e) {
         a.choice = QualityChoice::MaxBytes;
         if (ParseByteCount(v, a.maxBytes)) return true;
         e = "--max-bytes needs a size in bytes (suffixes k, M, Ki, Mi), not '" + v + "'";
         return false;
       },
       Role::ChoosesQuality},
      {{"--min-score"},
       true,
       kEncode,
       [](CliArguments& a, const std::string& v, std::string& e) {
         a.choice = QualityChoice::MinScore;
         if (ParseNumber(v, a.minScore) && a.minScore <= 100) return true;
         e = "--min-score needs a SSIMULACRA 2 score up to 100, not '" + v + "'";
         return false;
       },
       Role::ChoosesQuality},
      {{jpegcodec::kSubsamplingChoice.command},
       true,
       kEncode | kCurve,
       [](CliArguments& a, const std::string& v, std::string& e) {
         std::string known;
         for (size_t i = 0; i < jpegcodec::kSubsamplingCount; ++i) {
           const jpegcodec::SubsamplingName& row = jpegcodec::kSubsamplingNames[i];
           if (v == row.command) {
             a.options.subsampling = row.value;
             return true;
           }
           known += std::string(i == 0 ? "" : i + 1 == jpegcodec::kSubsamplingCount ? " or " : ", ") + row.command;
         }
         e = std::string(jpegcodec::kSubsamplingChoice.command) + " takes " + known + ", not '" + v + "'";
         return false;
       }},
      {{jpegcodec::kProgressiveChoice.command},
       false,
       kEncode | kCurve,
       [](CliArguments& a, const std::string&, std::string&) { return Flag(a.options.progressive); }},
      {{jpegcodec::kOptimizeChoice.command},
       false,
       kEncode | kCurve,
       [](CliArguments& a, const std::string&, std::string&) { return Flag(a.options.optimize); }},
      {{jpegcodec::kMetadataChoice.command},
       false,
       kEncode | kCurve,
       [](CliArguments& a, const std::string&, std::string&) { return Flag(a.keepMetadata); }},
      {{"-j", "--jobs"},
       true,
       kEncode | kCurve,
       [](CliArguments& a, const std::string& v, std::string& e) {
         if (ParseInt(v, 1, kMaxJobs, a.jobs)) return true;
         e = "-j needs a number of workers from 1 to " + std::to_string(kMaxJobs) + ", not '" + v + "'";
         return false;
       }},
      {{"--score"},
       false,
       kEncode | kCurve,
       [](CliArguments& a, const std::string&, std::string&) { return Flag(a.score); }},
      {{"-r", "--recursive"},
       false,
       kEncode,
       [](CliArguments& a, const std::string&, std::string&) { return Flag(a.recursive); }},
      {{"--overwrite"},
       false,
       kEncode,
       [](CliArguments& a, const std::string&, std::string&) { return Flag(a.overwrite); }},
  };
  return options;
}

unsigned CommandBit(CliCommand command) {
  switch (command) {
    case CliCommand::Score:
      return kScore;
    case CliCommand::Encode:
      return kEncode;
    case CliCommand::Curve:
      return kCurve;
    case CliCommand::None:
      break;
  }
  return 0;
}

const char* CommandName(CliCommand command) {
  switch (command) {
    case CliCommand::Score:
      return "score";
    case CliCommand::Encode:
      return "encode";
    case CliCommand::Curve:
      return "curve";
    case CliCommand::None:
      break;
  }
  return "";
}

// The options as given, with their values, before the command is known.
struct GivenOption {
  const OptionRow* row;
  std::string spelled;
  std::string value;
};
}  // namespace

const std::vector<std::string>& AllScoreKeys() {
  static const std::vector<std::string> keys = {"ssimulacra2", "butteraugli", "butteraugli_3norm", "psnr"};
  return keys;
}

bool ParseByteCount(const std::string& text, int64_t& bytes) {
  static const std::pair<const char*, double> kSuffixes[] = {
      {"Ki", 1024.0}, {"Mi", 1048576.0}, {"k", 1000.0}, {"M", 1000000.0}, {"", 1.0}};
  for (const auto& [suffix, factor] : kSuffixes) {
    const size_t length = std::char_traits<char>::length(suffix);
    if (text.size() <= length || text.compare(text.size() - length, length, suffix) != 0) continue;
    const std::string number = text.substr(0, text.size() - length);
    if (!std::all_of(number.begin(), number.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)) || c == '.'; }))
      return false;
    double value;
    if (!ParseNumber(number, value)) return false;
    const double total = value * factor;
    if (!(total >= 1) || total > 9e15 || total != std::floor(total)) return false;
    bytes = static_cast<int64_t>(total);
    return true;
  }
  return false;
}

bool ParseCliArguments(const std::vector<std::string>& args, CliArguments& parsed, std::string& error) {
  parsed = CliArguments();
  parsed.keys = AllScoreKeys();
  std::vector<std::string> positional;
  std::vector<GivenOption> given;
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
      positional.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    const OptionRow* found = nullptr;
    std::string spelled = arg, value;
    bool hasValue = false;
    for (const OptionRow& row : Options()) {
      for (const char* name : row.names) {
        const std::string n = name;
        if (arg == n) {
          found = &row;
        } else if (row.takesValue && n.size() > 2 && arg.rfind(n + "=", 0) == 0) {
          found = &row;  // --name=value
          spelled = n;
          value = arg.substr(n.size() + 1);
          hasValue = true;
        } else if (row.takesValue && n.size() == 2 && arg.size() > 2 && arg.compare(0, 2, n) == 0) {
          found = &row;  // -q85
          spelled = n;
          value = arg.substr(2);
          hasValue = true;
        }
        if (found) break;
      }
      if (found) break;
    }
    if (!found) {
      error = "unknown option '" + arg + "'";
      return false;
    }
    if (found->takesValue && !hasValue) {
      if (i + 1 == args.size()) {
        error = found->missingValue ? found->missingValue : spelled + " needs a value";
        return false;
      }
      value = args[++i];
    }
    given.push_back({found, spelled, value});
  }

  // --help is honoured whatever else was given.
  for (const GivenOption& option : given) {
    if (option.row->role == Role::Help) {
      parsed.help = true;
      return true;
    }
  }
  if (positional.empty()) {
    error = "missing command";
    return false;
  }
  const std::string& command = positional[0];
  if (command == "score")
    parsed.command = CliCommand::Score;
  else if (command == "encode")
    parsed.command = CliCommand::Encode;
  else if (command == "curve")
    parsed.command = CliCommand::Curve;
  else {
    error = "unknown command '" + command + "'";
    return false;
  }

  int qualityChoices = 0;
  bool csv = false, json = false;
  for (const GivenOption& option : given) {
    if (!(option.row->commands & CommandBit(parsed.command))) {
      error = option.spelled + " is not an option of " + command;
      return false;
    }
    if (!option.row->apply(parsed, option.value, error)) return false;
    if (option.row->role == Role::ChoosesQuality) ++qualityChoices;
    if (option.row->role == Role::Csv) csv = true;
    if (option.row->role == Role::Json) json = true;
  }
  if (qualityChoices > 1) {
    error = "encode: choose the quality one way: -q, --max-bytes or --min-score";
    return false;
  }
  if (csv && json) {
    error = "choose one report: --csv or --json";
    return false;
  }

  switch (parsed.command) {
    case CliCommand::Score:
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
    case CliCommand::Encode:
      parsed.inputs.assign(positional.begin() + 1, positional.end());
      if (parsed.inputs.empty()) {
        error = "encode: missing FILE";
        return false;
      }
      if (parsed.outputDir.empty()) {
        error = "encode: missing -o DIR";
        return false;
      }
      return true;
    case CliCommand::Curve:
      if (positional.size() != 2) {
        error = positional.size() < 2 ? "curve: missing FILE"
                                      : "curve: unexpected argument '" + positional[2] + "'";
        return false;
      }
      parsed.inputs = {positional[1]};
      return true;
    case CliCommand::None:
      break;
  }
  error = std::string("unknown command '") + CommandName(parsed.command) + "'";
  return false;
}
