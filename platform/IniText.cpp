// SPDX-License-Identifier: GPL-3.0-or-later
#include "IniText.h"

#include <cstdint>
#include <set>

namespace {
// Splits INI text into lines that keep their own line ends, and answers reads and writes by
// scanning those lines afresh, so no index has to follow the edits. A lookup takes the header's
// line number from FindSection and hands it to FindKey, which stops at SectionEnd. A write alters
// one line or inserts new ones, and Bytes joins everything again. Line numbers hold only until the
// next insertion.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Names match without regard to the case of ASCII letters; other bytes, whatever the
// locale, match only themselves.
std::string Folded(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool Same(std::string_view a, std::string_view b) { return a.size() == b.size() && Folded(a) == Folded(b); }

// An editor may start a UTF-8 file with a byte order mark; it belongs to no name.
std::string_view Content(const std::string& text, size_t index) {
  std::string_view view(text);
  // Without this, a marked first line such as "[Main]" would not begin with '[' and its section
  // would not be found.
  if (index == 0 && view.substr(0, 3) == "\xEF\xBB\xBF") view.remove_prefix(3);
  return view;
}

// "[name]" with blanks around and inside the brackets; text after ']' is ignored.
std::optional<std::string_view> SectionOf(std::string_view line) {
  line = Trim(line);
  if (line.empty() || line.front() != '[') return std::nullopt;
  size_t close = line.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  // An empty name still counts: "[]" yields an empty view, not nullopt, and so ends the section
  // before it.
  return Trim(line.substr(1, close - 1));
}

// Both views point into the line they were cut from and are valid only while that text is
// unchanged.
struct KeyLine {
  std::string_view key, value;
};

std::optional<KeyLine> KeyOf(std::string_view line) {
  // A header wins over an equals sign: "[a=b]" opens a section and holds no key.
  if (SectionOf(line)) return std::nullopt;
  // The first '=' splits, so "a=b=c" gives key "a" and value "b=c".
  size_t eq = line.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  std::string_view key = Trim(line.substr(0, eq));
  if (key.empty()) return std::nullopt;
  return KeyLine{key, Trim(line.substr(eq + 1))};
}

// Names and values handed to a write: a NUL ends them and a line break would split
// the line, so it becomes a blank.
std::string Sanitize(std::string_view s) {
  std::string out(s.substr(0, s.find('\0')));
  for (char& c : out)
    if (c == '\r' || c == '\n') c = ' ';
  return out;
}

bool IsQuote(char c) { return c == '"' || c == '\''; }

bool WhollyQuoted(std::string_view s) { return s.size() >= 2 && IsQuote(s.front()) && s.back() == s.front(); }

// The value as a line holds it: quoted when reading it back would otherwise trim its
// blanks or strip its own quotes.
std::string EncodeValue(std::string_view value) {
  // Cleaned before the test below, because a line break at the end turns into a blank: "a\n"
  // becomes "a " and then needs quotes.
  std::string v = Sanitize(value);
  if (!v.empty() && (IsBlank(v.front()) || IsBlank(v.back()) || WhollyQuoted(v))) return '"' + v + '"';
  return v;
}

// Cuts to at most max bytes without leaving the first bytes of a UTF-8 character
// dangling at the end.
std::string_view CutValue(std::string_view s, size_t max) {
  if (s.size() <= max) return s;
  s = s.substr(0, max);
  // Steps back over continuation bytes to the last lead byte and drops that character if its bytes
  // are not all there. With max 2047 and a three-byte lead at index 2046, one byte of three is
  // left, so the cut moves to 2046.
  size_t lead = s.size();
  for (int back = 0; back < 4 && lead > 0; ++back) {
    unsigned char c = static_cast<unsigned char>(s[lead - 1]);
    --lead;
    if ((c & 0xC0) != 0x80) {
      size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
      if (c >= 0xC0 && s.size() - lead < need) s = s.substr(0, lead);
      break;
    }
  }
  return s;
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Expects a character that IsHexDigit accepted; the 0x20 bit lowers a letter, so 'F' gives 15.
int HexValue(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }
}  // namespace

std::optional<int> ParseIniInteger(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  const bool hex = s.substr(0, 1) == "$" || s.substr(0, 2) == "0x" || s.substr(0, 2) == "0X";
  if (hex) s.remove_prefix(s.front() == '$' ? 1 : 2);
  // A sign or prefix alone, such as "-" or "0x", is no number.
  if (s.empty()) return std::nullopt;
  uint64_t magnitude = 0;
  for (char c : s) {
    if (hex ? !IsHexDigit(c) : (c < '0' || c > '9')) return std::nullopt;
    magnitude = magnitude * (hex ? 16 : 10) + static_cast<uint64_t>(hex ? HexValue(c) : c - '0');
    // Checked at every digit, so the next multiplication starts from at most 32 bits and cannot
    // overflow 64, however long the text is.
    if (magnitude > 0xFFFFFFFFu) return std::nullopt;
  }
  if (hex) {
    // Hexadecimal is a 32-bit pattern: 0xFFFFFFFF reads as -1.
    uint32_t bits = static_cast<uint32_t>(magnitude);
    // "-0x10" has magnitude 16, which becomes 0xFFFFFFF0 here and -16 below.
    if (negative) bits = 0u - bits;
    return static_cast<int>(static_cast<int64_t>(bits) - (bits > 0x7FFFFFFFu ? (int64_t{1} << 32) : 0));
  }
  const int64_t value = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
  // Negated in 64 bits first, so -2147483648 passes while 2147483648 is refused.
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<int>(value);
}

IniText IniText::Parse(std::string_view bytes) {
  IniText ini;
  while (!bytes.empty()) {
    size_t lf = bytes.find('\n');
    Line line;
    if (lf == std::string_view::npos) {
      line.text = std::string(bytes);
      bytes = {};
    } else {
      // Only a '\r' directly before the '\n' belongs to the line end; any other stays in the text,
      // so Bytes can give it back.
      const bool crlf = lf > 0 && bytes[lf - 1] == '\r';
      line.text = std::string(bytes.substr(0, crlf ? lf - 1 : lf));
      line.end = crlf ? "\r\n" : "\n";
      bytes.remove_prefix(lf + 1);
    }
    ini.lines_.push_back(std::move(line));
  }
  return ini;
}

std::string IniText::Bytes() const {
  std::string out;
  for (const Line& line : lines_) out += line.text + line.end;
  return out;
}

// The first matching header wins; a later section of the same name is not searched for keys.
size_t IniText::FindSection(std::string_view name) const {
  name = Trim(name);
  for (size_t i = 0; i < lines_.size(); ++i) {
    auto section = SectionOf(Content(lines_[i].text, i));
    if (section && Same(*section, name)) return i;
  }
  return npos;
}

size_t IniText::SectionEnd(size_t header) const {
  size_t i = header + 1;
  while (i < lines_.size() && !SectionOf(lines_[i].text)) ++i;
  return i;
}

// The header must be one that was found: npos + 1 wraps to 0, and the search would cover the lines
// before the first header.
size_t IniText::FindKey(size_t header, std::string_view key) const {
  key = Trim(key);
  const size_t end = SectionEnd(header);
  for (size_t i = header + 1; i < end; ++i) {
    auto line = KeyOf(lines_[i].text);
    if (line && Same(line->key, key)) return i;
  }
  return npos;
}

std::optional<std::string> IniText::Value(std::string_view section, std::string_view key) const {
  const size_t header = FindSection(section);
  if (header == npos) return std::nullopt;
  const size_t at = FindKey(header, key);
  if (at == npos) return std::nullopt;
  // FindKey returns only lines that KeyOf accepts, so the result can be dereferenced unchecked.
  std::string_view value = KeyOf(lines_[at].text)->value;
  if (WhollyQuoted(value)) value = value.substr(1, value.size() - 2);
  // The quotes are already off, so they do not count towards the limit.
  return std::string(CutValue(value, kMaxValueBytes));
}

std::string IniText::ReadString(std::string_view section, std::string_view key,
                                const std::string& def) const {
  auto value = Value(section, key);
  return value ? *value : def;
}

int IniText::ReadInteger(std::string_view section, std::string_view key, int def) const {
  auto value = Value(section, key);
  if (!value) return def;
  auto number = ParseIniInteger(*value);
  return number ? *number : def;
}

bool IniText::ReadBool(std::string_view section, std::string_view key, bool def) const {
  // The default travels as 1 or 0, so a missing key or a text such as "yes" gives it back
  // unchanged.
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

std::string IniText::NewLineEnd() const {
  for (const Line& line : lines_)
    if (!line.end.empty()) return line.end;
  return "\n";
}

void IniText::InsertLine(size_t at, std::string text) {
  const std::string end = NewLineEnd();
  // A last line without an end gets one first; otherwise "a=1" and an added "b=2" would be saved
  // as "a=1b=2".
  if (at > 0 && lines_[at - 1].end.empty()) lines_[at - 1].end = end;
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), Line{std::move(text), end});
}

void IniText::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  // Trim returns a view into Sanitize's temporary string, so the copy must be made within this
  // statement.
  const std::string sectionName(Trim(Sanitize(section)));
  const std::string keyName(Trim(Sanitize(key)));
  const std::string encoded = EncodeValue(value);
  size_t header = FindSection(sectionName);
  if (header == npos) {
    InsertLine(lines_.size(), "[" + sectionName + "]");
    InsertLine(lines_.size(), keyName + "=" + encoded);
    return;
  }
  const size_t at = FindKey(header, keyName);
  if (at != npos) {
    // Keep the key as the user wrote it, and the blanks after '=' for a value.
    std::string& text = lines_[at].text;
    // FindKey matched this line, so it has an '='. Writing "new" over "Key =  old" gives "Key =
    // new"; an empty value leaves "Key =".
    size_t keep = text.find('=') + 1;
    if (!encoded.empty())
      while (keep < text.size() && (text[keep] == ' ' || text[keep] == '\t')) ++keep;
    text = text.substr(0, keep) + encoded;
    return;
  }
  // After the section's last line that is not blank, so the blank lines that part it
  // from the next section stay where they are.
  size_t insertAt = header + 1;
  const size_t end = SectionEnd(header);
  // If the section holds only blank lines, the key goes directly below the header.
  for (size_t i = header + 1; i < end; ++i)
    if (!Trim(lines_[i].text).empty()) insertAt = i + 1;
  InsertLine(insertAt, keyName + "=" + encoded);
}

void IniText::WriteInteger(std::string_view section, std::string_view key, int value) {
  WriteString(section, key, std::to_string(value));
}

void IniText::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

std::vector<std::string> IniText::SectionNames() const {
  std::vector<std::string> names;
  std::set<std::string> seen;
  for (size_t i = 0; i < lines_.size(); ++i) {
    auto section = SectionOf(Content(lines_[i].text, i));
    // Compared folded but listed as written: "[Main]" followed by "[MAIN]" gives just "Main".
    if (section && seen.insert(Folded(*section)).second) names.emplace_back(*section);
  }
  return names;
}

std::vector<std::string> IniText::KeyNames(std::string_view section) const {
  std::vector<std::string> names;
  // Lists the same section that Value reads, the first of that name; an unknown one gives an empty
  // list.
  const size_t header = FindSection(section);
  if (header == npos) return names;
  std::set<std::string> seen;
  const size_t end = SectionEnd(header);
  for (size_t i = header + 1; i < end; ++i) {
    auto line = KeyOf(lines_[i].text);
    if (line && seen.insert(Folded(line->key)).second) names.emplace_back(line->key);
  }
  return names;
}
