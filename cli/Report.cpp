// SPDX-License-Identifier: GPL-3.0-or-later
#include "Report.h"

#include <QString>
#include <cmath>
#include <cstdio>

namespace {
// Turns rows of cells into CSV, JSON or a text table. The cell makers fix a number's text in
// advance, and FormatReport then lets each cell's kind decide on quoting, alignment and the sign
// for a missing value. Cells are reached by column index without a check, so each row needs one
// for every column.
std::string CsvField(const Cell& cell) {
  if (cell.kind == Cell::Null) return "";
  const std::string& text = cell.text;
  // Quotes are added only where a separator, quote or line break needs them: a,"b" becomes
  // "a,""b""".
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

// File names are bytes; JSON needs valid UTF-8, so a byte that is not becomes U+FFFD.
std::string JsonString(const std::string& text) {
  const std::string valid =
      QString::fromUtf8(text.data(), static_cast<int>(text.size())).toUtf8().toStdString();
  std::string out = "\"";
  for (unsigned char c : valid) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", c);
          out += escape;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

std::string JsonValue(const Cell& cell) {
  switch (cell.kind) {
    case Cell::Text:
      return JsonString(cell.text);
    case Cell::Number:
      // JSON has no word for these values. Other numbers go out unquoted, just as the cell holds
      // them.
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

Cell TextCell(const std::string& text) { return {Cell::Text, text}; }

Cell IntegerCell(int64_t value) { return {Cell::Number, std::to_string(value)}; }

Cell NumberCell(double value, int decimals) {
  // JsonValue compares with "nan" and "inf" as spelled here, so change them together.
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
      // The comma goes before every object but the first, so none trails; no rows give just the
      // two brackets.
      for (size_t r = 0; r < report.rows.size(); ++r) {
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
  // All widths must be known before the first line is built: the padding is an unsigned
  // difference, which would wrap if a value were wider than its column.
  std::vector<size_t> widths(n, 0);
  std::vector<bool> used(n, false);
  for (size_t c = 0; c < n; ++c) {
    widths[c] = Width(report.columns[c]);
    for (const auto& row : report.rows) {
      used[c] = used[c] || row[c].kind != Cell::Null;
      // A missing value counts as 1 for the "-" that stands for it.
      widths[c] = std::max(widths[c], row[c].kind == Cell::Null ? 1 : Width(row[c].text));
    }
  }
  auto line = [&](const std::vector<Cell>& cells) {
    std::string text;
    for (size_t c = 0; c < n; ++c) {
      if (!used[c]) continue;
      const std::string value = cells[c].kind == Cell::Null ? "-" : cells[c].text;
      const std::string pad(plain ? 0 : widths[c] - Width(value), ' ');
      if (!text.empty()) text += plain ? " " : "  ";
      // Numbers are set to the right so that their digits line up: 12 in a column of width 4 gets
      // two blanks before it. The headings are text cells and stay on the left.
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
