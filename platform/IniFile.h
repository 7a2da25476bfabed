// TIniFile: the settings file, read whole at construction and written back whole by
// UpdateFile.
#pragma once

#include <string>

class TIniFile {
 public:
  // Reads the file if it exists; a missing or unreadable file reads as empty.
  explicit TIniFile(const std::string& path);
  ~TIniFile();

  const std::string& FileName() const { return path_; }

  std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;
  int ReadInteger(const std::string& section, const std::string& key, int def) const;
  bool ReadBool(const std::string& section, const std::string& key, bool def) const;

  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  void WriteInteger(const std::string& section, const std::string& key, int value);
  void WriteBool(const std::string& section, const std::string& key, bool value);

  // Writes the changes to the file; throws EIniFileException ("%s に書き込めません").
  void UpdateFile();

 private:
  std::string path_;
};
