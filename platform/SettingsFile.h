// SPDX-License-Identifier: GPL-3.0-or-later
// Where the settings file lives.
#pragma once

#include "Strings.h"

class TIniFile;

// The settings file: the program's real path with the extension ".ini" (same folder,
// same base name). When that file does not exist and its folder takes no new file, or
// when the program is installed under /usr, $XDG_CONFIG_HOME/lumesa/lumesa.ini
// ($HOME/.config when the variable is unset or not an absolute path). Derived again at
// every call, as the file may appear or go.
AnsiString SettingsFileName();

// The choice above for a given program path, apart from the process's own.
AnsiString SettingsFileNameFor(const AnsiString& exePath);

// Makes SettingsFileName return this path (tests, which must not touch the file
// beside the test program); an empty path restores the normal choice.
void OverrideSettingsFileName(const AnsiString& path);

// Creates the settings file's folder, and the folders above it, when missing (the
// fallback folder under the user's configuration folder). Failures are left to the
// write that follows, which reports them.
void CreateSettingsFolder(const AnsiString& fileName);

// The plug-in folder when the settings name none: the shipped plug-ins of an
// installed program (PREFIX/bin/lumesa finds PREFIX/lib.../lumesa/spi), or "" when
// there is no such folder.
AnsiString DefaultPluginFolder();

// The plug-in folder the settings name: key "susie" of section [config] as it is
// (empty included), or DefaultPluginFolder() when the file has no such key.
AnsiString PluginFolderSetting(const TIniFile& ini);
