// SPDX-License-Identifier: GPL-3.0-or-later
// Every source, build and script file of the repository names its licence near its top:
// MIT for the plug-in interface and the shipped plug-ins, GPL-3.0-or-later for the rest.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>

namespace {
// Lists the tracked files with git, picks by folder, suffix or name those that must carry a
// licence, and looks for the expected identifier at the top of each. Paths are relative to the
// source folder with forward slashes, as git prints them, and the prefix comparisons rely on that.
// Exclusions are tested first, so a .cpp file under tests/data/ is passed over.
bool CarriesALicence(const QString& path) {
  const QString name = QFileInfo(path).fileName();
  if (path.startsWith("tests/data/") || path.startsWith("fuzz/seeds/")) return false;
  static const QStringList kSuffixes = {".c", ".h", ".cpp", ".cmake", ".sh", ".supp", ".desktop", ".svg"};
  for (const QString& suffix : kSuffixes)
    if (name.endsWith(suffix)) return true;
  return name == "CMakeLists.txt" || path.startsWith("scripts/") || path == ".ci/run";
}

QString ExpectedLicence(const QString& path) {
  // The closing dot in the last prefix takes in MadeProfiles with any ending, but not a file such
  // as MadeProfilesTest.cpp.
  const bool plugin = path.startsWith("spi/") || path == "plugins/SpiApi.h" || path.startsWith("colour/MadeProfiles.");
  return plugin ? "MIT" : "GPL-3.0-or-later";
}
}  // namespace

TEST(Licence, EveryFileNamesItsLicence) {
  QProcess git;
  git.setWorkingDirectory(LUMESA_SOURCE_DIR);
  // With -z git ends each path with a NUL and leaves unusual characters unquoted; the split below
  // then yields an empty last entry, which is skipped.
  git.start("git", {"ls-files", "-z"});
  if (!git.waitForFinished(30000) || git.exitStatus() != QProcess::NormalExit || git.exitCode() != 0)
    GTEST_SKIP() << "not a git checkout: the tracked files are unknown";
  std::string faults;
  int checked = 0;
  for (const QByteArray& entry : git.readAllStandardOutput().split('\0')) {
    const QString path = QString::fromUtf8(entry);
    if (path.isEmpty() || !CarriesALicence(path)) continue;
    QFile file(QString(LUMESA_SOURCE_DIR "/") + path);
    if (!file.open(QIODevice::ReadOnly)) continue;  // deleted but not yet staged
    ++checked;
    QByteArray head;
    // Three lines leave room for one that has to come first, such as a script's interpreter line.
    for (int line = 0; line < 3 && !file.atEnd(); ++line) head += file.readLine();
    const QString expected = "SPDX-License-Identifier: " + ExpectedLicence(path);
    if (!QString::fromUtf8(head).contains(expected))
      faults += path.toStdString() + ": no \"" + expected.toStdString() + "\" in its first three lines\n";
  }
  EXPECT_GT(checked, 0);
  EXPECT_TRUE(faults.empty()) << faults;
}
