// SPDX-License-Identifier: GPL-3.0-or-later
// lumesa(1) describes every settings key the window keeps, so that a new key fails
// here until its page names it; and roff shows the pages' quoted texts as written.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <set>
#include <string>

#include "Form.h"
#include "FormHarness.h"
#include "IniFile.h"
#include "TestFiles.h"

namespace {
const char* const kSections[] = {"config", "Extension", "jpeg", "view", "judge", "plugins", "ui", "batch"};
const char kPlaceholder[] = "placeholder_of_the_test";

QString ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The FILES section of the page, with roff's escapes of a dash and of hyphenation gone.
QString FilesSection() {
  QString page = ReadAll(QStringLiteral(LUMESA_SOURCE_DIR "/man/lumesa.1"));
  page.replace("\\-", "-").replace("\\%", "");
  const qsizetype start = page.indexOf("\n.SH FILES");
  const qsizetype end = page.indexOf("\n.SH ", start + 1);
  return start < 0 ? QString() : page.mid(start, end - start);
}

// The text that describes a section: from its ".B [section]" to the next paragraph.
QString SectionText(const QString& files, const std::string& section) {
  const QString head = QString::fromStdString(".B [" + section + "]");
  const qsizetype start = files.indexOf(head, 0, Qt::CaseInsensitive);
  if (start < 0) return {};
  const qsizetype end = files.indexOf("\n.TP", start);
  return files.mid(start, end < 0 ? -1 : end - start);
}

bool NamesWord(const QString& text, const std::string& word) {
  return text.contains(QRegularExpression("(^|[^A-Za-z0-9_])" + QRegularExpression::escape(QString::fromStdString(word)) +
                                          "($|[^A-Za-z0-9_])"));
}
}  // namespace

class ManualPage : public ::testing::Test, public FormWorkspace {};

// Every section already in the file is written whole at close: the keys written are
// the keys the window reads back.
TEST_F(ManualPage, NamesEveryKeyTheWindowKeepsUnderItsSection) {
  std::string text;
  for (const char* section : kSections) text += std::string("[") + section + "]\n" + kPlaceholder + "=1\n";
  text.insert(text.find('\n') + 1, "save=1\n");  // [config] comes first
  WriteText(iniPath, text);
  {
    FormWindow window(*this, {}, FormShow::Exposed);
    ASSERT_TRUE(window->close());
  }
  const QString files = FilesSection();
  ASSERT_FALSE(files.isEmpty());
  const TIniFile ini(iniPath);
  int keys = 0;
  for (const std::string& section : ini.ReadSections()) {
    const QString described = SectionText(files, section);
    EXPECT_FALSE(described.isEmpty()) << "lumesa(1) has no [" << section << "]";
    for (const std::string& key : ini.ReadSection(section)) {
      if (key == kPlaceholder) continue;
      ++keys;
      EXPECT_TRUE(NamesWord(described, key)) << "lumesa(1) lacks [" << section << "] " << key;
    }
  }
  EXPECT_GT(keys, 20);
}

// Keys the window only reads (never writes) show up in its sources as a literal in a
// read call.
TEST_F(ManualPage, NamesEveryKeyTheSourcesRead) {
  const QString files = FilesSection();
  const QRegularExpression read(R"re(Read(?:String|Integer|Bool)\(\s*[\w":]+\s*,\s*"(\w+)")re");
  std::set<std::string> keys;
  for (const char* folder : {"/app", "/platform"}) {
    QDirIterator it(QStringLiteral(LUMESA_SOURCE_DIR) + folder, {"*.cpp"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString source = ReadAll(it.next());
      for (auto match = read.globalMatch(source); match.hasNext();) keys.insert(match.next().captured(1).toStdString());
    }
  }
  EXPECT_TRUE(keys.count("susie") && keys.count("language")) << "the read calls were not found";
  for (const std::string& key : keys) EXPECT_TRUE(NamesWord(files, key)) << "lumesa(1) lacks " << key;
}

// roff reads a quote at the start of a macro's argument as quoting it: a text such as
// "psnr": on a .B line loses its quotes. Every such argument must end at its closing
// quote.
TEST(ManualPages, QuotedMacroArgumentsEndAtTheirQuote) {
  for (const char* page : {"/man/lumesa.1", "/man/lumesa-cli.1"}) {
    const QStringList lines = ReadAll(QStringLiteral(LUMESA_SOURCE_DIR) + page).split('\n');
    ASSERT_GT(lines.size(), 10) << page;
    for (const QString& line : lines) {
      if (!line.startsWith('.')) continue;
      qsizetype i = line.indexOf(' ');
      while (i >= 0 && i < line.size()) {
        if (line[i] == ' ') {
          ++i;
        } else if (line[i] == '"') {
          qsizetype end = i + 1;
          while (end < line.size() && (line[end] != '"' || (end + 1 < line.size() && line[end + 1] == '"')))
            end += line[end] == '"' ? 2 : 1;
          EXPECT_TRUE(end + 1 >= line.size() || line[end + 1] == ' ') << page << ": " << line.toStdString();
          i = end + 1;
        } else {
          while (i < line.size() && line[i] != ' ') ++i;
        }
      }
    }
  }
}
