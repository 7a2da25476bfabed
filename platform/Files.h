// SPDX-License-Identifier: GPL-3.0-or-later
// File operations on byte-string paths, with the program's exceptions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A regular file (or a link to one) exists under this name.
bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
// Removes a file; false when it could not.
bool DeleteFile(const std::string& path);

// Size in bytes of a regular file. Throws EFOpenError when it cannot be opened for
// reading or is not a regular file.
int64_t FileSizeOf(const std::string& path);

// The whole file in memory; throws EFOpenError.
std::vector<uint8_t> ReadWholeFile(const std::string& path);

// Creates or replaces the file with these bytes; throws EFCreateError on any failure
// (a short write included), so a failed save is never reported as done.
void WriteWholeFile(const std::string& path, const uint8_t* data, size_t size);

// Like WriteWholeFile, but the bytes go to a new file in the same folder that is then
// renamed over the target: a failure (full disk, no permission) leaves an existing
// file as it was. A replaced file keeps its permissions (and its owner, for root); a
// symbolic link keeps pointing where it did and the file it names is replaced. A file
// without write permission is refused, even for a user who could override it. When
// the folder takes no new file but the file exists and is writable, the file is
// rewritten in place (not atomic, the only write possible). Throws EFCreateError.
void ReplaceWholeFile(const std::string& path, const uint8_t* data, size_t size);

// The running program's own full path.
std::string OwnExecutablePath();
