// SPDX-License-Identifier: GPL-3.0-or-later
// The language of the window, Japanese (the source texts) or English, and the
// translations that make it so.
#pragma once

#include <QString>
#include <string>

class QLocale;

enum class UiLanguage {
  Untranslated,  // the C or POSIX locale: the source texts, and Qt's own untranslated
  Japanese,      // the source texts, and Qt's own dialogs in Japanese
  English,
};

// "ja" or "en" (the [ui] language setting) wins. Otherwise the locale decides: C or
// POSIX leaves everything as it was, its first language Japanese keeps the source
// texts, any other language gives English.
UiLanguage ChooseLanguage(const std::string& setting, const QLocale& locale);

// The [ui] language value of the settings file, empty when there is none.
std::string LanguageSetting();

// The folder that holds lumesa_en.qm: translations/ beside the program in a build
// tree, the data folder of an installed program.
QString TranslationsFolder();

// Puts the translators of the language on the application, in place of those of an
// earlier call. False when a translation file could not be loaded: those texts stay
// as written.
bool InstallTranslations(UiLanguage language, const QString& folder);
