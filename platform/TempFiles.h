// SPDX-License-Identifier: GPL-3.0-or-later
// Temporary files live in one private folder per process (mode 0700, made with
// mkdtemp under $TMPDIR or /tmp) and are always created exclusively, so no existing
// file is ever overwritten or followed. The folder is removed at exit.
#pragma once

#include <string>
#include <utility>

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

// Owns a temporary file by name and removes it on every way out of the scope (a failed
// load must not leave a copy of the user's picture behind). Empty owns nothing.
class TTempFile {
 public:
  TTempFile() = default;
  explicit TTempFile(std::string path) : path_(std::move(path)) {}
  ~TTempFile() { reset(); }
  TTempFile(const TTempFile&) = delete;
  TTempFile& operator=(const TTempFile&) = delete;

  const std::string& path() const { return path_; }
  // Removes the file owned so far and takes this one.
  void reset(std::string path = {});
  // Gives the file up without removing it.
  std::string release() { return std::exchange(path_, {}); }

 private:
  std::string path_;
};
