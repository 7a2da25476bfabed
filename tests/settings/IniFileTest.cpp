// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file on disk: creation, atomic replacement, links, permissions and
// refusal.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "Exceptions.h"
#include "IniFile.h"
#include "TestFiles.h"

namespace {
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  // Drops the file type and keeps the permission bits with set-user-ID, set-group-ID and sticky.
  // If stat fails, the zeroed struct gives 0.
  return st.st_mode & 07777;
}

void WriteKey(const std::string& path, const std::string& value) {
  // Reads the file anew on each call, changes one key and writes it back. Whatever TIniFile throws
  // goes on to the caller.
  TIniFile ini(path);
  ini.WriteString("config", "k", value);
  ini.UpdateFile();
}

// The folder's entries, sorted: a temporary file left behind shows here.
std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  // A folder that can't be opened gives an empty list.
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(dir))
      if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
        names.push_back(entry->d_name);
    ::closedir(dir);
  }
  // readdir promises no order, so the names are sorted to be comparable with a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}
}  // namespace

TEST(IniFile, MissingFileReadsAsEmptyAndIsCreatedOnWrite) {
  ScratchDir dir;
  const std::string path = dir.File("lumesa.ini");
  TIniFile ini(path);
  // A default no real quality would have, so it can only come from the missing file.
  EXPECT_EQ(ini.ReadInteger("config", "quality", -1), -1);
  ini.UpdateFile();  // nothing written, nothing created
  EXPECT_TRUE(Entries(dir.Path()).empty());

  ini.WriteString("Extension", "ToolA_Name", "ツール&A");
  ini.UpdateFile();
  EXPECT_EQ(ReadText(path), "[Extension]\nToolA_Name=ツール&A\n");
  // The mask can be read only by setting it, so it is set to 0 and put back at once. With a mask
  // of 022 the new file should have 0666 & ~022 = 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(ModeOf(path), 0666 & ~mask);
  EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"lumesa.ini"});
}

TEST(IniFile, ReplacementKeepsPermissionsAndOtherBytes) {
  ScratchDir dir;
  const std::string path = dir.File("lumesa.ini");
  // A comment, CR LF line ends, a blank line and a second section: all of it has to come back byte
  // for byte, apart from the one value.
  WriteText(path, "; mine\r\n[config]\r\nk=old\r\n\r\n[other]\r\nz=1\r\n");
  ::chmod(path.c_str(), 0640);
  WriteKey(path, "new");
  EXPECT_EQ(ReadText(path), "; mine\r\n[config]\r\nk=new\r\n\r\n[other]\r\nz=1\r\n");
  // A file that is replaced gets a new inode, whose mode would follow the umask unless the old one
  // is carried over.
  EXPECT_EQ(ModeOf(path), 0640u);
  EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"lumesa.ini"});
}

TEST(IniFile, WritesThroughSymbolicLinks) {
  ScratchDir dir;
  ASSERT_EQ(::mkdir(dir.File("real").c_str(), 0755), 0);
  WriteText(dir.File("real/settings.ini"), "[config]\nk=old\n");
  // A relative target counts from the folder of the link, not from the current one. The write goes
  // through two links: chain.ini, lumesa.ini, real/settings.ini.
  ASSERT_EQ(::symlink("real/settings.ini", dir.File("lumesa.ini").c_str()), 0);
  ASSERT_EQ(::symlink("lumesa.ini", dir.File("chain.ini").c_str()), 0);
  WriteKey(dir.File("chain.ini"), "new");
  struct stat st {};
  // lstat looks at the link itself. stat would follow it and could not tell whether the link had
  // been replaced by a plain file.
  ASSERT_EQ(::lstat(dir.File("chain.ini").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(::lstat(dir.File("lumesa.ini").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadText(dir.File("real/settings.ini")), "[config]\nk=new\n");
  // The folder of the target is checked too, as a temporary file could be left there.
  EXPECT_EQ(Entries(dir.File("real")), std::vector<std::string>{"settings.ini"});

  // A link whose target does not exist yet: the target is created.
  ASSERT_EQ(::symlink("real/later.ini", dir.File("dangling.ini").c_str()), 0);
  WriteKey(dir.File("dangling.ini"), "v");
  EXPECT_EQ(ReadText(dir.File("real/later.ini")), "[config]\nk=v\n");

  // A loop of links is refused, not followed for ever.
  ASSERT_EQ(::symlink("loop2.ini", dir.File("loop1.ini").c_str()), 0);
  ASSERT_EQ(::symlink("loop1.ini", dir.File("loop2.ini").c_str()), 0);
  EXPECT_THROW(WriteKey(dir.File("loop1.ini"), "v"), EIniFileException);
}

TEST(IniFile, RefusesReadOnlyFilesAndNonFiles) {
  ScratchDir dir;
  const std::string path = dir.File("lumesa.ini");
  WriteText(path, "[config]\nk=old\n");
  ::chmod(path.c_str(), 0444);
  // Caught by hand, since the message is checked as well as the type. Renaming over a file needs
  // write permission for the folder only, so a read-only file must be refused explicitly.
  try {
    WriteKey(path, "new");
    ADD_FAILURE() << "a read-only file was written";
  } catch (const EIniFileException& e) {
    EXPECT_EQ(e.Message(), path + " に書き込めません");
  }
  EXPECT_EQ(ReadText(path), "[config]\nk=old\n");
  EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"lumesa.ini"});

  ASSERT_EQ(::mkdir(dir.File("folder.ini").c_str(), 0755), 0);
  EXPECT_THROW(WriteKey(dir.File("folder.ini"), "v"), EIniFileException);
  // A missing folder is not created on the way; the write fails.
  EXPECT_THROW(WriteKey(dir.File("no/such/folder.ini"), "v"), EIniFileException);
}

// Two copies that read the file before either wrote: the later write wins whole.
TEST(IniFile, LaterWriterWinsWhole) {
  ScratchDir dir;
  const std::string path = dir.File("lumesa.ini");
  WriteText(path, "[config]\nsave=1\n");
  // Both hold the file's content from before either write.
  TIniFile first(path), second(path);
  first.WriteInteger("config", "quality", 10);
  first.WriteInteger("config", "x", 1);
  second.WriteInteger("config", "quality", 20);
  first.UpdateFile();
  second.UpdateFile();
  // The first copy had left quality=10 and x=1. The second never saw them and writes its own whole
  // text, so x is gone: the two are not merged.
  EXPECT_EQ(ReadText(path), "[config]\nsave=1\nquality=20\n");
}
