// SPDX-License-Identifier: GPL-3.0-or-later
#include "Report.h"

#include <QString>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace batch {

namespace {
// Builds a report as text in one of three formats and writes it to standard output. FormatReport
// walks the rows and hands each cell to the escaping its format needs: CsvField for CSV,
// JsonString and JsonValue for JSON, Visible for the table. Utf8Sequence underlies the last two
// formats, telling whole characters from stray bytes, since file names may hold either. Rows are
// indexed by column without a check, so each must have as many cells as there are columns.
// PrintAndClose comes last, because standard output is closed after it.
std::string CsvField(const Cell& cell) {
  if (cell.kind == Cell::Null) return "";
  const std::string& text = cell.text;
  // Only a comma, a quote or a line break forces quotes. Inside them a quote is doubled, so a"b
  // becomes "a""b".
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

// The length of the well-formed UTF-8 sequence at text[i], or 0 for a byte that starts
// none (a stray continuation, an overlong form, a surrogate, beyond U+10FFFF, cut short).
size_t Utf8Sequence(const std::string& text, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) return 1;
  size_t length;
  unsigned char low = 0x80, high = 0xBF;  // the bounds of the second byte
  // C0 and C1 are left out because they could only begin overlong forms of ASCII.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // The second byte's bounds carry the finer rules. After E0, anything below A0 would be
    // overlong; after ED, anything above 9F would be a surrogate. So E0 80 80 is refused, although
    // each byte looks right by itself.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    // Likewise for four bytes: F0 needs at least 90 to reach U+10000, and F4 at most 8F to stay
    // within U+10FFFF.
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // The length is tested first, so that the bytes read after it are inside the text.
  if (i + length > text.size() || byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (size_t k = 2; k < length; ++k)
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
  return length;
}

}  // namespace

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    const size_t length = Utf8Sequence(text, i);
    const unsigned char c = static_cast<unsigned char>(text[i]);
    char escape[8];
    if (length == 0) {
      std::snprintf(escape, sizeof escape, "\\udc%02x", c);
      out += escape;
      ++i;
      continue;
    }
    // Whole multi-byte characters are copied as they stand; JSON requires escapes only for the
    // quote, the backslash and controls below 0x20.
    if (length > 1) {
      out.append(text, i, length);
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20) {
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
    i += length;
  }
  return out + "\"";
}

namespace {

// A name in the table as ls -b shows it: control characters, bytes that are not UTF-8
// and the backslash escaped, so no name breaks a line or moves a column.
std::string Visible(const std::string& text) {
  // Paired by position with kLetters: the offset found in one indexes the other, so both must
  // change together.
  static const char kNamed[] = "\a\b\t\n\v\f\r";
  static const char kLetters[] = "abtnvfr";
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const size_t length = Utf8Sequence(text, i);
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // U+0080 to U+009F are controls too.
    const bool control = length == 0 || c < 0x20 || c == 0x7F ||
                         (length == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0);
    // Escaped too, so that a backslash in a name cannot be mistaken for the start of one of the
    // escapes below.
    if (c == '\\') {
      out += "\\\\";
    } else if (!control) {
      out.append(text, i, length);
    } else if (const char* named = c ? std::strchr(kNamed, c) : nullptr) {
      // c is tested for zero before the search because strchr would find the string's own
      // terminator, an offset past the last letter. A zero byte thus goes on to the octal form.
      out += '\\';
      out += kLetters[named - kNamed];
    } else {
      // Each byte of the character gets its own escape: U+0085, stored as C2 85, shows as
      // \302\205. A stray byte has length 0 and still counts as one here, and again in the step
      // below, or the loop would not advance.
      for (size_t k = 0; k < std::max<size_t>(length, 1); ++k) {
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\%03o", static_cast<unsigned char>(text[i + k]));
        out += escape;
      }
    }
    i += std::max<size_t>(length, 1);
  }
  return out;
}

std::string JsonValue(const Cell& cell) {
  switch (cell.kind) {
    case Cell::Text:
      return JsonString(cell.text);
    case Cell::Number:
      return cell.text == "inf" || cell.text == "nan" ? "null" : cell.text;
    case Cell::Null:
      break;
  }
  return "null";
}

// Columns count characters, not bytes, so names in Japanese line up too.
size_t Width(const std::string& text) { return static_cast<size_t>(QString::fromUtf8(text.c_str()).size()); }
}  // namespace

void Complain(const std::string& message) { std::fprintf(stderr, "lumesa-cli: %s\n", message.c_str()); }

bool PrintAndClose(const std::string& text, int* errorOut) {
  errno = 0;
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
  // Kept before fclose, which may change errno. The stream is closed even after a failed write.
  const int writeError = errno;
  const bool closed = std::fclose(stdout) == 0;
  if (written && closed) return true;
  const int error = written ? errno : writeError;
  // A failure that left errno at zero is reported as EIO, so the caller never gets 0 for an error.
  if (errorOut) *errorOut = error ? error : EIO;
  Complain(std::string("cannot write the report: ") + (error ? std::strerror(error) : "write error"));
  return false;
}

Cell TextCell(const std::string& text) { return {Cell::Text, text}; }

std::string Count(int64_t count, const char* unit) {
  return std::to_string(count) + " " + unit + (count == 1 ? "" : "s");
}

Cell IntegerCell(int64_t value) { return {Cell::Number, std::to_string(value)}; }

Cell NumberCell(double value, int decimals) {
  if (std::isnan(value)) return {Cell::Number, "nan"};
  if (std::isinf(value)) return {Cell::Number, value > 0 ? "inf" : "-inf"};
  return {Cell::Number, QString::number(value, 'f', decimals).toStdString()};
}

std::string FormatReport(const Report& report, ReportFormat format, bool plain) {
  std::string out;
  const size_t n = report.columns.size();
  switch (format) {
    case ReportFormat::Csv: {
      for (size_t c = 0; c < n; ++c) out += (c ? "," : "") + CsvField(TextCell(report.columns[c]));
      out += "\n";
      for (const auto& row : report.rows) {
        for (size_t c = 0; c < n; ++c) out += (c ? "," : "") + CsvField(row[c]);
        out += "\n";
      }
      return out;
    }
    case ReportFormat::Json: {
      out = "[";
      for (size_t r = 0; r < report.rows.size(); ++r) {
        // The separator goes before each object but the first, so no comma trails; a report
        // without rows gives "[" and "]" on two lines.
        out += r ? ",\n {" : "\n {";
        for (size_t c = 0; c < n; ++c)
          out += (c ? ", " : "") + JsonString(report.columns[c]) + ": " + JsonValue(report.rows[r][c]);
        out += "}";
      }
      return out + "\n]\n";
    }
    case ReportFormat::Table:
      break;
  }
  // The table needs two passes: widths and the columns in use depend on every row, so they are
  // settled before a line is written.
  std::vector<size_t> widths(n, 0);
  std::vector<bool> used(n, false);
  for (size_t c = 0; c < n; ++c) {
    widths[c] = Width(report.columns[c]);
    for (const auto& row : report.rows) {
      used[c] = used[c] || row[c].kind != Cell::Null;
      // Measured on the escaped text, as that is what gets printed; a null counts as one for its
      // "-".
      widths[c] = std::max(widths[c], row[c].kind == Cell::Null ? 1 : Width(Visible(row[c].text)));
    }
  }
  auto line = [&](const std::vector<Cell>& cells) {
    std::string text;
    for (size_t c = 0; c < n; ++c) {
      if (!used[c]) continue;
      const std::string value = cells[c].kind == Cell::Null ? "-" : Visible(cells[c].text);
      const std::string pad(plain ? 0 : widths[c] - Width(value), ' ');
      if (!text.empty()) text += plain ? " " : "  ";
      // Numbers are padded on the left so that their digits line up, text on the right. In a
      // column 6 wide, 42 gets four blanks before it.
      text += cells[c].kind == Cell::Number ? pad + value : value + pad;
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text + "\n";
  };
  std::vector<Cell> header;
  for (const std::string& column : report.columns) header.push_back(TextCell(column));
  out = plain ? "" : line(header);
  for (const auto& row : report.rows) out += line(row);
  return out;
}

}  // namespace batch
