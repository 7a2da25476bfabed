#include "IniFile.h"

// Placeholder until the settings engine lands: reads nothing, writes nothing.
TIniFile::TIniFile(const std::string& path) : path_(path) {}
TIniFile::~TIniFile() = default;

std::string TIniFile::ReadString(const std::string&, const std::string&, const std::string& def) const {
  return def;
}
int TIniFile::ReadInteger(const std::string&, const std::string&, int def) const { return def; }
bool TIniFile::ReadBool(const std::string&, const std::string&, bool def) const { return def; }
void TIniFile::WriteString(const std::string&, const std::string&, const std::string&) {}
void TIniFile::WriteInteger(const std::string&, const std::string&, int) {}
void TIniFile::WriteBool(const std::string&, const std::string&, bool) {}
void TIniFile::UpdateFile() {}
