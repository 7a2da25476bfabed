// SPDX-License-Identifier: GPL-3.0-or-later
// The program's command line as the start-up reads it.
#pragma once

#include <string>
#include <vector>

struct CommandLine {
  // The file parameters: argv[1..] less the options (the system has split and
  // unquoted them).
  std::vector<std::string> Params;
  // The whole tail: the parameters joined by single blanks, each one that holds a
  // blank wrapped in double quotes.
  std::string Tail;
  // --help and --version, before a "--" that ends the options.
  bool Help = false;
  bool Version = false;
};

CommandLine MakeCommandLine(int argc, char** argv);

// What --help and --version print.
std::string WindowHelpText();
std::string VersionText();

// The command line the running program was given (set by the entry; tests set it).
CommandLine& ProgramCommandLine();
