// SPDX-License-Identifier: GPL-3.0-or-later
#include "Language.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <memory>

#include "Files.h"
#include "IniFile.h"
#include "Rbcbutil.h"
#include "SettingsFile.h"
#include "Strings.h"

namespace {
// Works out the window's language and installs its catalogue. LanguageSetting reads the saved
// choice, ChooseLanguage weighs such a choice against a locale, and InstallTranslations swaps the
// translator. The static pointer here owns that translator, because Qt does not take ownership of
// an installed one.
std::unique_ptr<QTranslator>& Installed() {
  static std::unique_ptr<QTranslator> translator;
  return translator;
}

bool SameLetters(const std::string& text, const char* lower) {
  return QString::fromStdString(text).trimmed().compare(QLatin1String(lower), Qt::CaseInsensitive) == 0;
}
}  // namespace

UiLanguage ChooseLanguage(const std::string& setting, const QLocale& locale) {
  if (SameLetters(setting, "ja")) return UiLanguage::Japanese;
  if (SameLetters(setting, "en")) return UiLanguage::English;
  // Reached only when the setting names neither language, so an explicit choice wins even in the C
  // locale.
  if (locale.language() == QLocale::C) return UiLanguage::Untranslated;
  const QStringList languages = locale.uiLanguages();
  // Only the most preferred language counts: "ja-JP" in front gives Japanese, but "en-US" ahead of
  // "ja" gives English.
  const QString first = languages.isEmpty() ? locale.name() : languages.front();
  return first == "ja" || first.startsWith("ja-") || first.startsWith("ja_") ? UiLanguage::Japanese
                                                                             : UiLanguage::English;
}

std::string LanguageSetting() {
  try {
    return TIniFile(SettingsFileName()).ReadString("ui", "language", "");
  } catch (const std::exception&) {
    return "";  // the window reports an unreadable settings file when it reads the rest
  }
}

QString TranslationsFolder() {
  const std::string programFolder = ExtractFilePath(OwnExecutablePath());
  const std::string beside = programFolder + "translations";
  return PathToQ(DirectoryExists(beside) ? beside : programFolder + LUMESA_TRANSLATIONS_FROM_BIN);
}

bool InstallTranslations(UiLanguage language, const QString& folder) {
  std::unique_ptr<QTranslator>& installed = Installed();
  // The old translator goes before the new one is loaded, so after a failed load none is installed
  // and the texts appear as written.
  if (installed) QCoreApplication::removeTranslator(installed.get());
  installed.reset();
  if (language == UiLanguage::Untranslated) return true;
  // One language per window: the program's texts are written in Japanese and Qt's in
  // English, so each language needs one catalogue only.
  auto translator = std::make_unique<QTranslator>();
  const bool loaded = language == UiLanguage::English
                          ? translator->load("lumesa_en", folder)
                          : translator->load("qtbase_ja", QLibraryInfo::path(QLibraryInfo::TranslationsPath));
  if (!loaded) return false;
  QCoreApplication::installTranslator(translator.get());
  installed = std::move(translator);
  return true;
}
