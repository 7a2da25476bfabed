// SPDX-License-Identifier: GPL-3.0-or-later
// Saving the previewed JPEG: the preview's own bytes, and never a lost file.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QDir>
#include <QPushButton>

#include "Files.h"
#include "OrdinaryUser.h"
#include "Rbcbutil.h"
#include "WindowFixture.h"

namespace {
using SaveTest = WindowTest;

// Saves the preview through Save1 or BitBtn1 and checks what reaches the disk. The tests load a
// picture to get a preview, queue paths in ui.saveAnswers, trigger the save, then compare file
// contents, ui.errors and the folder's entries. Entries includes hidden names, so a temporary file
// left behind by a save shows up. FileSizeLimit and OrdinaryUser set up the conditions for a write
// that fails part-way and for a folder that refuses new files.
QStringList Entries(const std::string& folder) {
  return QDir(QString::fromStdString(folder))
      .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Lets no file grow beyond `bytes` while it lives, so that a write fails part-way.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    // Ignored before the limit drops, because the default action of SIGXFSZ ends the process; once
    // ignored, the oversized write fails with an error instead.
    previous_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    // Only the soft limit is lowered, so the destructor can raise it again without privileges.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  // Lifts the limit before restoring the signal handler, so the low limit is never in force with
  // the default action.
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, previous_);
  }

 private:
  rlimit saved_{};
  sighandler_t previous_;
};

}  // namespace

TEST_F(SaveTest, WritesThePreviewBytesTheCaptionReports) {
  const std::string source = LoadPicture(64, 48, "photo.bmp");
  const QString caption = form->windowTitle();
  const std::string target = dir.File("out.jpg");
  ui.saveAnswers.push_back(target);
  form->Internals().Save1->trigger();

  ASSERT_EQ(ui.saveDialogs.size(), 1u);
  const FileDialogOptions& options = ui.saveDialogs[0];
  const decltype(options.filter) filter = {{"JPEG Image File (*.jpg)", "*.jpg"},
                                           {"JPEG Image File (*.jpeg)", "*.jpeg"}};
  EXPECT_EQ(options.filter, filter);
  EXPECT_EQ(options.defaultExt, "jpg");
  EXPECT_TRUE(options.overwritePrompt);
  EXPECT_EQ(options.initialDir, ExtractFilePath(source));
  // The suggested name is that of photo.bmp without its extension; defaultExt supplies the new
  // one.
  EXPECT_EQ(options.fileName, "photo");

  const std::vector<uint8_t> saved = ReadBytes(target);
  EXPECT_EQ(saved, form->Internals().Image2->Picture().Jpeg()->HeldData());
  // The caption was read before saving, so the size it announced is checked against the bytes
  // written.
  EXPECT_TRUE(caption.contains(QString::fromUtf8("→%1 (").arg(saved.size()))) << caption.toStdString();
  EXPECT_EQ(form->windowTitle(), caption);
  // Saving leaves the opened picture current; the target does not take its place.
  EXPECT_EQ(form->Internals().CurrentFile, source);
  EXPECT_TRUE(ui.errors.empty());
}

TEST_F(SaveTest, NothingHappensBeforeAPreviewOrWhenCancelled) {
  form->Internals().Save1->trigger();
  form->Internals().BitBtn1->click();
  EXPECT_TRUE(ui.saveDialogs.empty());

  LoadPicture(16, 16);
  // This answer plays the cancelled dialog: it opens once, and the folder must still hold just the
  // loaded picture.
  ui.saveAnswers.push_back("");
  form->Internals().BitBtn1->click();
  EXPECT_EQ(ui.saveDialogs.size(), 1u);
  EXPECT_EQ(Entries(dir.Path()), QStringList{"photo.bmp"});
  EXPECT_TRUE(ui.errors.empty());
}

TEST_F(SaveTest, ReplacesAFileKeepingItsModeAndALinkKeepingItsTarget) {
  LoadPicture(32, 24);
  const std::vector<uint8_t>& preview = form->Internals().Image2->Picture().Jpeg()->HeldData();
  const std::string existing = dir.File("old.jpg");
  WriteBytes(existing, {1, 2, 3});
  // 0640 differs from the 0644 that a file created with 0666 gets under umask 022, so a
  // replacement that dropped the old mode would show.
  ASSERT_EQ(chmod(existing.c_str(), 0640), 0);
  const std::string real = dir.File("real.jpg"), link = dir.File("link.jpg");
  WriteBytes(real, {4, 5});
  // The relative target is resolved from the link's own folder, not from the working directory.
  ASSERT_EQ(symlink("real.jpg", link.c_str()), 0);

  ui.saveAnswers = {existing, link};
  form->Internals().Save1->trigger();
  form->Internals().Save1->trigger();

  EXPECT_EQ(ReadBytes(existing), preview);
  struct stat st {};
  ASSERT_EQ(stat(existing.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // lstat looks at the link itself, where stat would follow it and hide its replacement by a plain
  // file.
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadBytes(real), preview);
  EXPECT_EQ(Entries(dir.Path()), (QStringList{"link.jpg", "old.jpg", "photo.bmp", "real.jpg"}));
  EXPECT_TRUE(ui.errors.empty());
}

TEST_F(SaveTest, AFailedSaveReportsTheFileAndLosesNothing) {
  LoadPicture(64, 48);
  const QString caption = form->windowTitle();
  const std::string existing = dir.File("keep.jpg");
  WriteBytes(existing, {9, 8, 7});
  const std::string folder = dir.File("folder.jpg");
  ASSERT_TRUE(QDir().mkdir(QString::fromStdString(folder)));
  const std::string missing = dir.File("no/such/folder.jpg");

  ui.saveAnswers = {missing, folder};
  form->Internals().Save1->trigger();
  form->Internals().Save1->trigger();
  {
    // A preview longer than 100 bytes cannot be written whole, while the three bytes already in
    // keep.jpg must survive the attempt.
    FileSizeLimit limit(100);  // the disk fills up part-way through the write
    ui.saveAnswers = {existing};
    form->Internals().Save1->trigger();
  }

  const std::vector<std::string> expected = {"ﾌｧｲﾙ " + missing + " を作成できません.",
                                             "ﾌｧｲﾙ " + folder + " を作成できません.",
                                             "ﾌｧｲﾙ " + existing + " を作成できません."};
  EXPECT_EQ(ui.errors, expected);
  EXPECT_EQ(ReadBytes(existing), (std::vector<uint8_t>{9, 8, 7}));
  EXPECT_TRUE(DirectoryExists(folder));
  // The listing also shows that no partial or temporary file remains.
  EXPECT_EQ(Entries(dir.Path()), (QStringList{"folder.jpg", "keep.jpg", "photo.bmp"}));
  EXPECT_EQ(form->windowTitle(), caption);
}

// A writable file in a folder that takes no new file is rewritten in place.
TEST_F(SaveTest, AWritableFileInAReadOnlyFolderIsRewrittenInPlace) {
  LoadPicture(32, 24);
  const std::vector<uint8_t> preview = form->Internals().Image2->Picture().Jpeg()->HeldData();
  const std::string folder = dir.File("locked"), target = folder + "/out.jpg";
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  WriteBytes(target, {1, 2, 3});
  // Root would pass the permission checks, so the save runs as another user, who must own out.jpg
  // to rewrite it and be able to search the parent folder to reach it.
  if (geteuid() == 0) {
    ASSERT_EQ(chown(target.c_str(), OrdinaryUser::kNobody, OrdinaryUser::kNobody), 0);
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
  }
  // Locked only after out.jpg exists, since creating it needs write permission on the folder.
  ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
  ui.saveAnswers = {target};
  {
    const OrdinaryUser user;
    ASSERT_TRUE(user.Taken());
    const std::string probe = folder + "/probe";
    // Tries the real condition instead of trusting the mode bits: if a new file can be created
    // here, rewriting in place would not be put to the test, so the test is skipped.
    const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd >= 0) {
      close(fd);
      unlink(probe.c_str());
      chmod(folder.c_str(), 0755);
      GTEST_SKIP() << "the folder takes new files for this user";
    }
    form->Internals().Save1->trigger();
  }
  // Removing out.jpg later needs write permission on its folder, so this comes before the checks.
  chmod(folder.c_str(), 0755);
  // front() is evaluated only when the expectation fails, and then errors has an entry.
  EXPECT_TRUE(ui.errors.empty()) << ui.errors.front();
  EXPECT_EQ(ui.saveDialogs.size(), 1u);
  EXPECT_EQ(ReadBytes(target), preview);
  EXPECT_EQ(Entries(folder), QStringList{"out.jpg"});
}
