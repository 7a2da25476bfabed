// SPDX-License-Identifier: GPL-3.0-or-later
// How the window waits for the plug-in helper: painting goes on, and a decode that
// takes longer than half a second shows a small progress window whose Cancel button
// ends it.
#pragma once

#include <chrono>

#include "SpiSandbox.h"

class TPluginProgress : public TSpiWaiter {
 public:
  Outcome Wait(int fd, Deadline deadline, const std::string& what) override;

  // How long a wait goes on before the progress window shows.
  std::chrono::milliseconds ShowAfter{500};
};
