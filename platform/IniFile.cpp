// SPDX-License-Identifier: GPL-3.0-or-later
#include "IniFile.h"

#include <sys/stat.h>

#include "Exceptions.h"
#include "Files.h"

// Holds the settings in memory between one read of the disk at construction and an explicit save.
// Reads and writes touch only the parsed text; a write also marks the object as changed. The
// destructor saves nothing, so changes are lost unless UpdateFile is called after the last write.
TIniFile::TIniFile(const std::string& path) : path_(path) {
  try {
    const std::vector<uint8_t> bytes = ReadWholeFile(path);
    text_ = IniText::Parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  } catch (const Exception&) {
    // Missing or unreadable: no settings, every read yields its default. A file that
    // is there but could not be read must not be replaced by our few keys.
    struct stat st {};
    // When stat fails, as for a name that does not exist, the flag stays false and UpdateFile may
    // create the file.
    unreadable_ = ::stat(path.c_str(), &st) == 0;
  }
}

TIniFile::~TIniFile() = default;

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& def) const {
  return text_.ReadString(section, key, def);
}
int TIniFile::ReadInteger(const std::string& section, const std::string& key, int def) const {
  return text_.ReadInteger(section, key, def);
}
bool TIniFile::ReadBool(const std::string& section, const std::string& key, bool def) const {
  return text_.ReadBool(section, key, def);
}

void TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
  text_.WriteString(section, key, value);
  dirty_ = true;
}
void TIniFile::WriteInteger(const std::string& section, const std::string& key, int value) {
  text_.WriteInteger(section, key, value);
  dirty_ = true;
}
void TIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
  text_.WriteBool(section, key, value);
  dirty_ = true;
}

void TIniFile::UpdateFile() {
  if (!dirty_) return;
  // Tested after dirty_, so a file that could not be read raises nothing until a setting has been
  // written.
  if (unreadable_) throw EIniFileException(path_);
  const std::string bytes = text_.Bytes();
  try {
    ReplaceWholeFile(path_, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  } catch (const EFCreateError&) {
    throw EIniFileException(path_);
  }
  // Reached only when the replacement succeeded; after an exception the changes stay pending and a
  // later call tries again.
  dirty_ = false;
}
