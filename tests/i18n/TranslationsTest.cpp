// SPDX-License-Identifier: GPL-3.0-or-later
// Every text of the sources has an English translation. lupdate reads the sources into a
// copy of the catalogue, as `cmake --build build --target update_translations` does into
// the catalogue itself, and every text left untranslated is named.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>

#include "TestFiles.h"

namespace {
// Runs lupdate on a scratch copy of the catalogue, then streams the resulting XML and collects the
// faults in one string, so a single run names them all. lupdate has to finish before the copy is
// opened, and a translation is judged with the context and source read last before it. Texts are
// compared by their sets of markers %1 to %9: order and repeats do not count, so "%1 of %2"
// matches "%2: %1, %1".
QSet<QString> Placeholders(const QString& text) {
  QSet<QString> found;
  for (const QRegularExpressionMatch& m : QRegularExpression("%[1-9]").globalMatch(text)) found << m.captured();
  return found;
}
}  // namespace

TEST(Translations, EveryTextHasAnEnglishTranslationWithTheSamePlaceholders) {
  ScratchDir dir;
  const QString catalogue = QString::fromStdString(dir.File("lumesa_en.ts"));
  ASSERT_TRUE(QFile::copy(LUMESA_SOURCE_DIR "/translations/lumesa_en.ts", catalogue));
  // QFile::copy carries the permissions over, so a copy from a read-only source tree could not be
  // rewritten by lupdate.
  QFile::setPermissions(catalogue, QFile::ReadOwner | QFile::WriteOwner);

  QProcess lupdate;
  lupdate.setWorkingDirectory(LUMESA_SOURCE_DIR);
  lupdate.setProcessChannelMode(QProcess::MergedChannels);
  lupdate.start(LUMESA_LUPDATE, QString(LUMESA_LUPDATE_ARGUMENTS).split('|') << "-ts" << catalogue);
  // False after two minutes, and also when lupdate could not be started at all.
  ASSERT_TRUE(lupdate.waitForFinished(120000));
  ASSERT_EQ(lupdate.exitCode(), 0) << lupdate.readAll().toStdString();

  QFile file(catalogue);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  QXmlStreamReader xml(&file);
  QString context, source, faults;
  int messages = 0;
  while (!xml.atEnd()) {
    // readElementText below reads on to the closing tag, so the next turn starts behind the
    // element.
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    if (xml.name() == u"name") {
      context = xml.readElementText();
    } else if (xml.name() == u"source") {
      source = xml.readElementText();
    } else if (xml.name() == u"translation") {
      const QString type = xml.attributes().value("type").toString();
      const QString translation = xml.readElementText();
      ++messages;
      // Texts that have left the sources stay in the catalogue under these types; they count as
      // messages but need no translation.
      if (type == "vanished" || type == "obsolete") continue;
      if (type == "unfinished" || translation.isEmpty())
        faults += context + ": \"" + source + "\" has no English translation\n";
      else if (Placeholders(source) != Placeholders(translation))
        faults += context + ": \"" + source + "\" and \"" + translation + "\" differ in their %n\n";
    }
  }
  // atEnd is also true after a parse error, so without this a broken catalogue would pass as one
  // read to its end.
  ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  EXPECT_GT(messages, 0);
  EXPECT_TRUE(faults.isEmpty()) << "Run cmake --build build --target update_translations, then translate in "
                                   "translations/lumesa_en.ts:\n"
                                << faults.toStdString();
}
