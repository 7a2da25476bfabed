// SPDX-License-Identifier: GPL-3.0-or-later
// IniText: the text of an INI file held line by line, read and edited the way the
// settings file's rules require. It never touches the disk (TIniFile does), so any
// bytes can be handed to Parse: a damaged file reads as whatever sections and keys
// can be recognised in it, and writing changes only the lines it must.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class IniText {
 public:
  // The longest value a read returns, in bytes.
  static constexpr size_t kMaxValueBytes = 2047;

  IniText() = default;
  // Any bytes: lines end with LF or CR LF; the last line may have no line end.
  static IniText Parse(std::string_view bytes);
  // The text, byte for byte as parsed apart from the lines written since.
  std::string Bytes() const;

  // The trimmed, unquoted value, cut to kMaxValueBytes; nullopt when the key is missing.
  std::optional<std::string> Value(std::string_view section, std::string_view key) const;

  std::string ReadString(std::string_view section, std::string_view key, const std::string& def) const;
  // Decimal with optional sign, or hexadecimal after "0x" or "$" (a 32-bit pattern);
  // anything else, or a decimal out of the int range, yields def.
  int ReadInteger(std::string_view section, std::string_view key, int def) const;
  // An integer: 0 is false, any other is true; no integer yields def.
  bool ReadBool(std::string_view section, std::string_view key, bool def) const;

  // Replaces the key's value in place, or adds the key at the end of its section, or
  // the section at the end of the text. Line breaks in names and values become
  // blanks and a NUL ends them, so a write never adds more than one line per key.
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view key, int value);
  void WriteBool(std::string_view section, std::string_view key, bool value);

  // Section names in file order (first occurrence of each, letters as written).
  std::vector<std::string> SectionNames() const;
  // Key names of a section in file order (first occurrence of each).
  std::vector<std::string> KeyNames(std::string_view section) const;
  // Whether the text has the section (names compared without regard to case).
  bool HasSection(std::string_view section) const { return FindSection(section) != npos; }

 private:
  struct Line {
    std::string text;  // without its line end
    std::string end;   // "\n", "\r\n" or "" (last line)
  };
  static constexpr size_t npos = static_cast<size_t>(-1);

  size_t FindSection(std::string_view name) const;
  // The end of the section that opens at header (the next header or the end).
  size_t SectionEnd(size_t header) const;
  size_t FindKey(size_t header, std::string_view key) const;
  // The line end used for added lines: the text's first, LF when it has none.
  std::string NewLineEnd() const;
  void InsertLine(size_t at, std::string text);

  std::vector<Line> lines_;
};

// Parses an integer by the rules of IniText::ReadInteger.
std::optional<int> ParseIniInteger(std::string_view text);
