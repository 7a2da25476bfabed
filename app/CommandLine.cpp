#include "CommandLine.h"

CommandLine MakeCommandLine(int argc, char** argv) {
  CommandLine line;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (!line.Tail.empty() || i > 1) line.Tail += ' ';
    line.Tail += arg.find(' ') == std::string::npos ? arg : "\"" + arg + "\"";
    line.Params.push_back(std::move(arg));
  }
  return line;
}

CommandLine& ProgramCommandLine() {
  static CommandLine line;
  return line;
}
