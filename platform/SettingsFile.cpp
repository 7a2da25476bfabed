// SPDX-License-Identifier: GPL-3.0-or-later
#include "SettingsFile.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "Files.h"
#include "IniFile.h"
#include "Rbcbutil.h"

namespace {
// Chooses the settings file and the plug-in folder. An override path wins; without one, the
// executable's path decides between a file beside the program and one under the user's
// configuration folder. The override is the only state kept, and an empty string means there is
// none.
AnsiString& Override() {
  static AnsiString path;
  return path;
}

AnsiString ConfigHome() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && xdg[0] == '/') return xdg;
  const char* home = std::getenv("HOME");
  if (!home || !*home) {
    const struct passwd* user = ::getpwuid(::getuid());
    home = user ? user->pw_dir : nullptr;
  }
  return AnsiString(home ? home : "") + "/.config";
}
}  // namespace

AnsiString SettingsFileNameFor(const AnsiString& exePath) {
  // The prefix test needs the closing slash: "/usr/local/bin/" matches, "/usrx/" does not.
  const AnsiString folder = ExtractFilePath(exePath);
  // The system's program folders belong to the package manager: nothing is written
  // there, not even by root, who could.
  if (folder.rfind("/usr/", 0) == 0) return ConfigHome() + "/lumesa/lumesa.ini";
  const AnsiString beside = folder + ExtractBaseName(exePath) + ".ini";
  struct stat st {};
  // lstat counts a symbolic link as existing even when its target is missing.
  const bool exists = ::lstat(beside.c_str(), &st) == 0;
  // A bare program name has no folder part, and access would fail on an empty path.
  const AnsiString dir = folder.empty() ? "." : folder;
  if (exists || ::access(dir.c_str(), W_OK) == 0) return beside;
  return ConfigHome() + "/lumesa/lumesa.ini";
}

AnsiString SettingsFileName() {
  if (!Override().empty()) return Override();
  return SettingsFileNameFor(OwnExecutablePath());
}

void OverrideSettingsFileName(const AnsiString& path) { Override() = path; }

void CreateSettingsFolder(const AnsiString& fileName) {
  const AnsiString folder = ExtractFilePath(fileName);
  // Starts at 1 to skip the root slash; "/a/b/" yields "/a", then "/a/b", so parents come first.
  for (size_t slash = folder.find('/', 1); slash != AnsiString::npos; slash = folder.find('/', slash + 1)) {
    const AnsiString part = folder.substr(0, slash);
    if (!DirectoryExists(part)) ::mkdir(part.c_str(), 0700);
  }
}

AnsiString DefaultPluginFolder() {
  const AnsiString folder = ExtractFilePath(OwnExecutablePath()) + LUMESA_SPI_FROM_BIN;
  return DirectoryExists(folder) ? folder : AnsiString();
}

AnsiString PluginFolderSetting(const TIniFile& ini) {
  // Tells a missing key from an empty one, which is returned as it is.
  const AnsiString kAbsent = "\n";  // no value read from a file holds a line break
  const AnsiString susie = ini.ReadString("config", "susie", kAbsent);
  return susie == kAbsent ? DefaultPluginFolder() : susie;
}
