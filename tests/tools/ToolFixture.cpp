/*
 * Builds the surroundings for tool tests: a redirected settings file, a form joined to its tool
 * dialog, and shell scripts that stand in for tools and write down their arguments.
 */
#include "ToolFixture.h"

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "SettingsFile.h"

SettingsFileScope::SettingsFileScope(const std::string& path) { OverrideSettingsFileName(path); }
SettingsFileScope::~SettingsFileScope() { OverrideSettingsFileName(""); }

// The form is made before the dialog and refers to this pointer, which is null until the dialog
// exists.
ToolWorkspace::ToolWorkspace() { toolDlg = &dialog; }

void WriteScript(const std::string& path, const std::string& body) {
  WriteText(path, "#!/bin/sh\n" + body);
  ::chmod(path.c_str(), 0755);
}

std::string RecordingScript(const std::string& outputPath) {
  std::ostringstream s;
  s << "out='" << outputPath << "'\n"
    << "printf '%s\\n' \"$#\" > \"$out.part\"\n"
    << "for a in \"$@\"; do printf '[%s]\\n' \"$a\" >> \"$out.part\"; done\n"
    << "mv \"$out.part\" \"$out\"\n";
  return s.str();
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}
