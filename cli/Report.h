// SPDX-License-Identifier: GPL-3.0-or-later
// The reports of lumesa-cli: a table for people, CSV and JSON for programs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Arguments.h"

// An error line on standard error: "lumesa-cli: message".
void Complain(const std::string& message);

struct Cell {
  enum Kind { Null, Text, Number };
  Kind kind = Null;
  std::string text;  // a number already formatted; "inf" is null in JSON
};

Cell TextCell(const std::string& text);
Cell IntegerCell(int64_t value);
// Fixed decimals whatever the locale; an infinite value as "inf".
Cell NumberCell(double value, int decimals);

struct Report {
  std::vector<std::string> columns;
  std::vector<std::vector<Cell>> rows;  // one cell per column
};

// The table has a header line and aligned columns (a column empty in every row is
// left out), or with plain no header and the cells parted by one blank; CSV a header
// line and a row per line; JSON one array of objects, one a line, every column in each.
std::string FormatReport(const Report& report, ReportFormat format, bool plain = false);
