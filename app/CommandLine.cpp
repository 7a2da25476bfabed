// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommandLine.h"

#include "SettingsFile.h"

// Splits the arguments after argv[0] into option flags and file parameters, and supplies the texts
// for help and version. Until the first "--", the exact words --help and --version set flags;
// anything else, an unrecognised option included, counts as a file.
CommandLine MakeCommandLine(int argc, char** argv) {
  CommandLine line;
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (options && arg == "--") {
      options = false;
    } else if (options && arg == "--help") {
      line.Help = true;
    } else if (options && arg == "--version") {
      line.Version = true;
    } else {
      // Tests Params rather than Tail, because an empty first argument leaves Tail empty yet still
      // needs the blank after it.
      if (!line.Params.empty()) line.Tail += ' ';
      line.Tail += arg.find(' ') == std::string::npos ? arg : "\"" + arg + "\"";
      line.Params.push_back(std::move(arg));
    }
  }
  return line;
}

std::string WindowHelpText() {
  return "Usage: lumesa [OPTION]... [IMAGE]...\n"
         "Judge JPEG compression by eye: the picture on the left, the same picture encoded\n"
         "as JPEG on the right, at the quality of the slider.\n"
         "\n"
         "  --help      print this help and exit\n"
         "  --version   print the version and exit\n"
         "  --          end the options: every later argument is a file, even one named --help\n"
         "\n"
         "The first IMAGE opens in this window, each further one in a window of its own.\n"
         "Settings file: " +
         SettingsFileName() + "\n";
}

std::string VersionText() { return "lumesa " LUMESA_VERSION "\n"; }

// One shared object behind a reference: it starts out empty, and whatever a caller assigns is seen
// by later callers.
CommandLine& ProgramCommandLine() {
  static CommandLine line;
  return line;
}
