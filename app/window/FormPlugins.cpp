// SPDX-License-Identifier: GPL-3.0-or-later
// Section "plugins" of the settings file: how long a plug-in may take over one file.
#include <chrono>

#include "Form.h"
#include "IniFile.h"
#include "SpiSandbox.h"

namespace {
const char kPlugins[] = "plugins";
constexpr int kDefaultTimeout = TSpiSandbox::kDefaultTimeoutSeconds;
}  // namespace

void TForm1::LoadPluginSettings(const TIniFile& ini) {
  const int seconds = ini.ReadInteger(kPlugins, "timeout", kDefaultTimeout);
  // Zero, negative or beyond a day is no limit anyone meant: the default stands.
  PluginTimeout = seconds >= 1 && seconds <= 24 * 3600 ? seconds : kDefaultTimeout;
  if (auto* sandbox = dynamic_cast<TSpiSandbox*>(&Spiload)) sandbox->SetTimeout(std::chrono::seconds(PluginTimeout));
}

void TForm1::SavePluginSettings(TIniFile& ini) {
  if (PluginTimeout != kDefaultTimeout || ini.SectionExists(kPlugins))
    ini.WriteInteger(kPlugins, "timeout", PluginTimeout);
}
