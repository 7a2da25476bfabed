// SPDX-License-Identifier: GPL-3.0-or-later
// Shared by the sandbox's tests: the folder of misbehaving plug-ins (with tiny.spi for
// good pictures) in a helper of its own.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "SpiFixtures.h"
#include "SpiSandbox.h"
#include "TestFiles.h"

// A file in the folder that the hostile plug-in of this magic (HostilePlugin.c) accepts.
inline std::string HostileFile(const ScratchDir& dir, const std::string& magic) {
  const std::string path = dir.File(magic + ".pic");
  WriteBytes(path, {uint8_t(magic[0]), uint8_t(magic[1]), uint8_t(magic[2]), uint8_t(magic[3]), 0, 0, 0, 0});
  return path;
}

// The sandbox over the hostile folder, with a memory limit low enough that the plug-in
// that allocates without end reaches it quickly.
class HostileFolder : public ::testing::Test {
 protected:
  ScratchDir files;
  TSpiSandbox sandbox{LUMESA_SPI_HELPER};
  const Dib dib = MakeDib(24, 5, 3, true);
  const std::string good = files.File("good.tny");

  HostileFolder() {
    sandbox.SetMemoryLimitMb(64);
    WriteTestPicture(good, dib);
  }
  void SetUp() override { ASSERT_TRUE(sandbox.LoadPlugins(HOSTILE_SPI_DIR)); }

  std::string Hostile(const std::string& magic) { return HostileFile(files, magic); }
};
