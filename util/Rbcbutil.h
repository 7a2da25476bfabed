// SPDX-License-Identifier: GPL-3.0-or-later
// File-name operations on byte strings ('/' is the only folder separator).
#pragma once

#include <string>

// The file name without folder and extension: "/a/photo.tar.gz" gives "photo.tar",
// "TMP3.$$$" gives "TMP3". The extension starts at the last dot of the name part.
std::string ExtractBaseName(const std::string& path);

// The extension with its dot ("" when the name part has no dot).
std::string ExtractFileExt(const std::string& path);

// The folder part up to and including the last '/' ("" when there is none).
std::string ExtractFilePath(const std::string& path);

// The name part after the last '/'.
std::string ExtractFileName(const std::string& path);

// ASCII case-insensitive equality, which is what extensions and INI names need.
bool SameText(const std::string& a, const std::string& b);

