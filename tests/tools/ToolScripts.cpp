// SPDX-License-Identifier: GPL-3.0-or-later
#include "ToolScripts.h"

#include <sys/stat.h>

#include <sstream>

#include "TestFiles.h"

// Turns a body of sh commands, such as the one RecordingScript builds, into a file that can be run
// directly.
void WriteScript(const std::string& path, const std::string& body) {
  WriteText(path, "#!/bin/sh\n" + body);
  ::chmod(path.c_str(), 0755);
}

std::string RecordingScript(const std::string& outputPath) {
  std::ostringstream s;
  // outputPath is put between single quotes, so it must hold none itself.
  s << "out='" << outputPath << "'\n"
    << "printf '%s\\n' \"$#\" > \"$out.part\"\n"
    << "for a in \"$@\"; do printf '[%s]\\n' \"$a\" >> \"$out.part\"; done\n"
    << "mv \"$out.part\" \"$out\"\n";
  return s.str();
}
