// Temporary files live in one private folder per process (mode 0700, made with
// mkdtemp under $TMPDIR or /tmp) and are always created exclusively, so no existing
// file is ever overwritten or followed. The folder is removed at exit.
#pragma once

#include <string>

// The private folder, made on first use; throws EFCreateError when it cannot be made.
const std::string& TempFolder();

// A fresh name "<folder>/TMP<n>.$$$" from one counter per process, skipping names that
// exist. The file is not created.
std::string TmpNam();

// Creates an empty file under this name if none exists; false when the name is taken
// or the file cannot be made (errno tells which).
bool CreateExclusive(const std::string& path);

// Removes the private folder and everything in it (also run at exit).
void RemoveTempFolder();
