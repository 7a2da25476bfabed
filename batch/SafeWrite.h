// SPDX-License-Identifier: GPL-3.0-or-later
// Writing an output file so that no half-written file ever carries its final name:
// the bytes go to a temporary file beside it, renamed when complete. Ctrl+C, a kill
// (SIGTERM, SIGHUP) or a closed pipe removes the temporary files being written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Reasons.h"

namespace batch {

// Installs the signal handlers that remove unfinished temporary files. Call once,
// before any worker writes.
void InstallCleanupOnSignals();

// Writes bytes as the file path. Without overwrite an existing file stays as it is,
// even one that appears while the bytes are written. slot (0 to kMaxJobs - 1) is the
// caller's own: one write at a time per slot. False with the reason.
bool WriteOutputFile(const std::string& path, const std::vector<uint8_t>& bytes, bool overwrite, int slot,
                     Why& reason);

}  // namespace batch
