// SPDX-License-Identifier: GPL-3.0-or-later
// Byte strings (UTF-8 by convention) and their crossing into Qt.
#pragma once

#include <QFile>
#include <QString>
#include <initializer_list>
#include <string>

using AnsiString = std::string;

inline QString ToQ(const AnsiString& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
inline AnsiString FromQ(const QString& s) { return s.toStdString(); }

// Paths keep the bytes the system gave them, even when they are not valid UTF-8.
inline QString PathToQ(const AnsiString& path) {
  return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}
inline AnsiString PathFromQ(const QString& path) { return QFile::encodeName(path).toStdString(); }

// A translated text with %1 ... %9 replaced by byte strings, so that a path keeps the
// bytes the system gave it even when they are not valid UTF-8.
inline AnsiString FillIn(const QString& text, std::initializer_list<AnsiString> args) {
  const AnsiString pattern = FromQ(text);
  AnsiString filled;
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
    if (pattern[i] == '%' && next >= '1' && next <= '9' && static_cast<size_t>(next - '1') < args.size()) {
      filled += *(args.begin() + (next - '1'));
      ++i;
    } else {
      filled += pattern[i];
    }
  }
  return filled;
}
