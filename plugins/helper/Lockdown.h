// SPDX-License-Identifier: GPL-3.0-or-later
// What lumesa-spi-helper does to itself before it reads any file.
#pragma once

#include <cstdint>
#include <string>

// Closes every descriptor but 0 to 3, allows no core file, sets the memory limit
// (bytes, 0 for none), forbids gaining privileges and installs the system-call filter:
// files may be read, threads made and memory mapped; whatever else a decoder has no
// business doing (network, new programs, writing, creating, renaming or removing
// files, signalling other processes) fails with EPERM. The calls of those kinds are
// noted (TakeRefusedCall); other unknown calls fail with EPERM quietly. Returns "" or
// what went wrong, in which case the process must not go on.
std::string LockDown(uint64_t memoryLimit);

// The first call of the noted kinds refused since the last time asked, or -1.
int TakeRefusedCall();
// The name of a system call of this processor, or "?".
std::string SystemCallName(int number);
