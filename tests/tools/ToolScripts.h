// SPDX-License-Identifier: GPL-3.0-or-later
// Shell scripts that stand in for the user's tools.
#pragma once

#include <string>

// Writes an executable shell script (mode 0755).
void WriteScript(const std::string& path, const std::string& body);

// A script that writes the number of its arguments, then each one in brackets on a
// line of its own, into the file named; the file appears whole, once complete.
std::string RecordingScript(const std::string& outputPath);
