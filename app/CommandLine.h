// The program's command line as the start-up reads it.
#pragma once

#include <string>
#include <vector>

struct CommandLine {
  // argv[1..]: each one a parameter (the system has split and unquoted them).
  std::vector<std::string> Params;
  // The whole tail: the parameters joined by single blanks, each one that holds a
  // blank wrapped in double quotes.
  std::string Tail;
};

CommandLine MakeCommandLine(int argc, char** argv);

// The command line the running program was given (set by the entry; tests set it).
CommandLine& ProgramCommandLine();
