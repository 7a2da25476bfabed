// Byte strings (UTF-8 by convention) and their crossing into Qt.
#pragma once

#include <QFile>
#include <QString>
#include <string>

using AnsiString = std::string;

inline QString ToQ(const AnsiString& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
inline AnsiString FromQ(const QString& s) { return s.toStdString(); }

// Paths keep the bytes the system gave them, even when they are not valid UTF-8.
inline QString PathToQ(const AnsiString& path) {
  return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}
inline AnsiString PathFromQ(const QString& path) { return QFile::encodeName(path).toStdString(); }
