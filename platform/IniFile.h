// SPDX-License-Identifier: GPL-3.0-or-later
// TIniFile: the settings file, read whole at construction and written back whole by
// UpdateFile. The syntax rules live in IniText; this class adds the disk.
#pragma once

#include <string>
#include <vector>

#include "IniText.h"

class TIniFile {
 public:
  // Reads the file if it exists; a missing or unreadable file reads as empty.
  explicit TIniFile(const std::string& path);
  ~TIniFile();

  const std::string& FileName() const { return path_; }

  std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;
  int ReadInteger(const std::string& section, const std::string& key, int def) const;
  bool ReadBool(const std::string& section, const std::string& key, bool def) const;

  // Section names in file order; key names of one section in file order.
  std::vector<std::string> ReadSections() const { return text_.SectionNames(); }
  std::vector<std::string> ReadSection(const std::string& section) const { return text_.KeyNames(section); }

  // Whether the file has the section. The judge's sections are written only when a
  // value differs from its default or the section is already there, so a first
  // close writes nothing new.
  bool SectionExists(const std::string& section) const { return text_.HasSection(section); }

  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  void WriteInteger(const std::string& section, const std::string& key, int value);
  void WriteBool(const std::string& section, const std::string& key, bool value);

  // Writes the changes to the file, if any write was made, through ReplaceWholeFile
  // (atomic, keeps permissions and links, refuses a file without write permission);
  // throws EIniFileException ("%s に書き込めません").
  void UpdateFile();

  const IniText& Text() const { return text_; }

 private:
  std::string path_;
  IniText text_;
  bool dirty_ = false;
  bool unreadable_ = false;  // the file exists but could not be read
};
