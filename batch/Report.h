// SPDX-License-Identifier: GPL-3.0-or-later
// The reports of lumesa-cli: a table for people, CSV and JSON for programs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace batch {

// An error line on standard error: "lumesa-cli: message".
void Complain(const std::string& message);

// Writes the text to standard output and closes it, so that a full disk or a closed
// pipe is seen; false after telling why on standard error, with the errno in *error
// when given.
bool PrintAndClose(const std::string& text, int* error = nullptr);

enum class ReportFormat { Table, Csv, Json };

struct Cell {
  enum Kind { Null, Text, Number };
  Kind kind = Null;
  std::string text;  // a number already formatted; "inf" is null in JSON
};

Cell TextCell(const std::string& text);
// "1 byte", "2 bytes": the count with its unit, plural but for one.
std::string Count(int64_t count, const char* unit);
Cell IntegerCell(int64_t value);
// Fixed decimals whatever the locale; an infinite value as "inf".
Cell NumberCell(double value, int decimals);

// The text as a JSON string. File names are bytes, JSON text is Unicode: a byte that
// is no part of UTF-8 becomes the lone surrogate U+DC00 + byte, so a reader can map the
// name back to its bytes.
std::string JsonString(const std::string& text);

struct Report {
  std::vector<std::string> columns;
  std::vector<std::vector<Cell>> rows;  // one cell per column
};

// The table has a header line and aligned columns (a column empty in every row is
// left out), or with plain no header and the cells parted by one blank; CSV a header
// line and a row per line; JSON one array of objects, one a line, every column in each.
std::string FormatReport(const Report& report, ReportFormat format, bool plain = false);

}  // namespace batch
