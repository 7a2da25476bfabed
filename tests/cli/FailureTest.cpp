// SPDX-License-Identifier: GPL-3.0-or-later
// lumesa-cli fails honestly: damaged input is never taken as whole, work not done is
// never reported as done, and each message names the real cause.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CliRun.h"
#include "Files.h"
#include "JpegCodec.h"
#include "OrdinaryUser.h"
#include "TestFiles.h"

namespace {
// Removes a tree deeper than the path limit, which no call by path can reach.
void RemoveTree(int parent, const std::string& name) {
  const int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (fd >= 0) {
    if (DIR* dir = ::fdopendir(::dup(fd))) {
      std::vector<std::string> names;
      while (const dirent* entry = ::readdir(dir))
        if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..") names.push_back(entry->d_name);
      ::closedir(dir);
      for (const std::string& each : names)
        if (::unlinkat(fd, each.c_str(), 0) != 0) RemoveTree(fd, each);
    }
    ::close(fd);
  }
  ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
}

// A JPEG whose frame header claims another size, its data left as it is.
std::vector<uint8_t> WithClaimedSize(std::vector<uint8_t> jpeg, int side) {
  for (size_t i = 0; i + 8 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
      jpeg[i + 5] = jpeg[i + 7] = static_cast<uint8_t>(side >> 8);
      jpeg[i + 6] = jpeg[i + 8] = static_cast<uint8_t>(side & 255);
      break;
    }
  }
  return jpeg;
}

class FailureTest : public ::testing::Test, public CliRun {
 protected:
  FailureTest() {
    picture = MakeTestImage(40, 30);
    png = SaveImage(picture, dir.File("a.png"), "PNG");
    const std::vector<uint8_t> jpeg = jpegcodec::Encode(picture, 90);
    WriteBytes(dir.File("cut.jpg"), std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + jpeg.size() / 2));
    WriteBytes(dir.File("huge.jpg"), WithClaimedSize(jpeg, 16384));
    WriteText(dir.File("text.jpg"), "a letter, not a picture");
  }

  void Run(const std::vector<std::string>& args, int status, const std::string& err, const std::string& out = "") {
    std::string line;
    for (const std::string& arg : args) line += arg + " ";
    SCOPED_TRACE(line);
    const Outcome run = Cli(args);
    EXPECT_EQ(run.status, status);
    EXPECT_NE(run.err.find(err), std::string::npos) << run.err;
    EXPECT_NE(run.out.find(out), std::string::npos) << run.out;
  }

  QImage picture;
  std::string png;
};
}  // namespace

TEST_F(FailureTest, EachFaultHasItsStatusAndItsCause) {
  QDir().mkpath(QString::fromStdString(dir.File("photos/sub")));
  SaveImage(picture, dir.File("photos/p.png"), "PNG");
  SaveImage(picture, dir.File("photos/sub/q.png"), "PNG");
  ::symlink("photos", dir.File("photolink").c_str());
  ::symlink("missing-folder", dir.File("nowhere").c_str());
  ::mkfifo(dir.File("pipe.png").c_str(), 0600);
  // A tree deeper than the path limit: made a step at a time, below it.
  QDir().mkpath(QString::fromStdString(dir.File("deep")));
  SaveImage(picture, dir.File("deep/a.png"), "PNG");
  const std::string step(250, 'd');
  int fd = ::open(dir.File("deep").c_str(), O_RDONLY | O_DIRECTORY);
  for (int depth = 0; depth < 20 && fd >= 0; ++depth) {
    ::mkdirat(fd, step.c_str(), 0755);
    const int next = ::openat(fd, step.c_str(), O_RDONLY | O_DIRECTORY);
    ::close(fd);
    fd = next;
  }
  ::close(fd);
  // The longest name whose JPEG's name still fits the system's limit of 255 bytes.
  const std::string longName = std::string(250, 'n') + ".png";
  SaveImage(picture, dir.File(longName), "PNG");

  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err, out;  // found in standard error and standard output
  };
  const Case cases[] = {
      {{"score", png, "cut.jpg"}, 1, "cannot read cut.jpg: the JPEG's data ends early"},
      {{"curve", "cut.jpg"}, 1, "cut.jpg: the JPEG's data ends early"},
      {{"encode", "cut.jpg", "-o", "cutout", "--csv"}, 1, "", "cut.jpg,,,,,,the JPEG's data ends early,failed,\n"},
      {{"score", "huge.jpg", png}, 1, "the picture is too large (its header claims 16384x16384 pixels"},
      {{"score", "text.jpg", png}, 1, "cannot read text.jpg: not a JPEG file"},
      {{"score", "pipe.png", png}, 1, "cannot read pipe.png: not a regular file (a FIFO)"},
      {{"score", "/dev/zero", png}, 1, "cannot read /dev/zero: not a regular file (a device)"},
      {{"encode", "-r", "photos", "-o", "photos"}, 2, "the output folder photos is the input folder photos"},
      {{"encode", "-r", "photos/sub", "-o", "photolink/sub/", "--json"}, 2, "is the input folder photos/sub"},
      {{"encode", "-r", "deep", "-o", "deepout", "--csv"}, 1, "", ",,,,,,cannot reach it: File name too long,failed,\n"},
      {{"encode", "missing.png", "-o", "new/a/b"}, 1, "missing.png: no such file"},
      {{"encode", png, "-o", "nowhere"}, 1, "the output folder nowhere is a symbolic link to nothing (missing-folder)"},
      {{"encode", png, "-o", "out", "--max-bytes", "1"}, 1, "no quality gives a JPEG of at most 1 byte\n"},
      {{"encode", longName, "-o", "long"}, 0, "", "long/" + std::string(250, 'n') + ".jpg"},
      {{"encode", png, "-o", "out", "--min-score", "0x50"}, 2, "--min-score needs a decimal number, not '0x50'"},
      {{"encode", png, "-o", "out", "--min-score", "1e-400"}, 2, "--min-score needs a decimal number"},
      {{"encode", png, "-o", "out", "--max-bytes", "0x10"}, 2, "--max-bytes needs a size in bytes"},
      {{"encode", png, "-o", "out", "--background", "#ff00f"}, 2, "--background takes none, white, black or"},
  };
  for (const Case& c : cases) Run(c.args, c.status, c.err, c.out);
  // What failed made no folder; the deep tree's picture within the limit was done.
  for (const char* made : {"cutout", "new", "out"}) EXPECT_FALSE(DirectoryExists(dir.File(made))) << made;
  EXPECT_TRUE(FileExists(dir.File("deepout/a.jpg")));
  RemoveTree(AT_FDCWD, dir.File("deep"));
  EXPECT_TRUE(FileExists(dir.File("photos/p.png")));
  EXPECT_FALSE(FileExists(dir.File("photos/p.jpg")));
}

#ifdef LUMESA_SPI_DIR
// Formats read through the plug-ins fail with the same words as the program's own.
TEST_F(FailureTest, PluginFormatsNameTheirFault) {
  WriteText(dir.File("lumesa.ini"), std::string("[config]\nsusie=") + LUMESA_SPI_DIR + "\n");
  std::vector<uint8_t> ppm = ReadBytes(SaveImage(picture, dir.File("whole.ppm"), "PPM"));
  ppm.resize(ppm.size() / 2);
  WriteBytes(dir.File("cut.ppm"), ppm);
  WriteText(dir.File("huge.ppm"), "P6\n99999 99999\n255\n\x01\x02\x03");
  QFile::copy(QString::fromStdString(png), QString::fromStdString(dir.File("png.tif")));
  Run({"score", "cut.ppm", png}, 1, "cannot read cut.ppm: damaged, or not a picture of the kind its name says");
  Run({"score", "huge.ppm", png}, 1, "cannot read huge.ppm: the picture is too large");
  Run({"score", "png.tif", png}, 1, "cannot read png.tif: not a picture of the kind its name says");
}
#endif

// Run as an ordinary user (the tests may run as root, who reads everything).
TEST_F(FailureTest, WhatAnOrdinaryUserCannotReadIsReportedWithTheSystemsReason) {
  ::chmod(dir.Path().c_str(), 0755);
  QDir().mkpath(QString::fromStdString(dir.File("locked")));
  SaveImage(picture, dir.File("locked/a.png"), "PNG");
  ::chmod(dir.File("locked").c_str(), 0644);  // listed, not entered
  SaveImage(picture, dir.File("secret.png"), "PNG");
  ::chmod(dir.File("secret.png").c_str(), 0);
  {
    const OrdinaryUser user;
    if (geteuid() == 0) GTEST_SKIP() << "no ordinary user's rights to take";
    Run({"encode", "-r", "locked", "-o", "out", "--csv"}, 1, "",
        "locked/a.png,,,,,,cannot reach it: Permission denied,failed,\n");
    Run({"score", "secret.png", png}, 1, "cannot read secret.png: cannot open the file: Permission denied");
  }
  ::chmod(dir.File("locked").c_str(), 0755);
}

// A report that cannot be written is a failure, whatever was done before it; encode's
// full disk may pass, and a job runner retries its 75.
TEST_F(FailureTest, AReportThatCannotBeWrittenFails) {
  const std::vector<std::pair<std::vector<std::string>, int>> commands = {
      {{"--help"}, 1}, {{"score", png, png, "--metrics", "psnr"}, 1}, {{"curve", png}, 1},
      {{"encode", png, "-o", "out", "--json"}, 75}};
  for (const auto& [args, status] : commands) {
    SCOPED_TRACE(args[0]);
    QProcess process;
    process.setStandardOutputFile("/dev/full");
    Start(process, args);
    ASSERT_TRUE(process.waitForFinished(120000));
    EXPECT_EQ(process.exitCode(), status);
    EXPECT_NE(process.readAllStandardError().toStdString().find("cannot write the report: No space left on device"),
              std::string::npos);
  }
}

// Names with line breaks, tabs and bytes that are not UTF-8 keep the table's lines and
// columns, and JSON gives them in a form that maps back to the bytes.
TEST_F(FailureTest, OddNamesAreEscapedInTheReports) {
  // Found by a walk: an argument would pass through Qt's text, which has no such bytes.
  QDir().mkpath(QString::fromStdString(dir.File("odd")));
  WriteBytes(dir.File("odd/tab\tnew\nline\xff.png"), ReadBytes(png));
  const Outcome table = Cli({"encode", "-r", "odd", "-o", "out"});
  EXPECT_EQ(table.status, 0) << table.err;
  EXPECT_NE(table.out.find("odd/tab\\tnew\\nline\\377.png  out/tab\\tnew\\nline\\377.jpg"), std::string::npos)
      << table.out;
  EXPECT_EQ(std::count(table.out.begin(), table.out.end(), '\n'), 2);

  const Outcome json = Cli({"encode", "-r", "odd", "-o", "out2", "--json"});
  EXPECT_EQ(json.status, 0) << json.err;
  EXPECT_NE(json.out.find("\"source\": \"odd/tab\\tnew\\nline\\udcff.png\""), std::string::npos) << json.out;
  EXPECT_TRUE(FileExists(dir.File("out2/tab\tnew\nline\xff.jpg")));
}

// --background lays transparent pixels on a colour as the window's setting does;
// none takes the colours stored under them.
TEST_F(FailureTest, BackgroundLaysTransparentPixelsOnItsColour) {
  QImage translucent(40, 30, QImage::Format_ARGB32);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) translucent.setPixel(x, y, qRgba(200, 60 + x, 20 + y, 1 + x * 6));
  const std::string source = SaveImage(translucent, dir.File("glass.png"), "PNG");
  const std::pair<std::string, QRgb> backgrounds[] = {
      {"none", 0}, {"white", qRgb(255, 255, 255)}, {"black", qRgb(0, 0, 0)}, {"#3366cc", qRgb(0x33, 0x66, 0xcc)}};
  for (const auto& [name, under] : backgrounds) {
    SCOPED_TRACE(name);
    QImage laid(40, 30, QImage::Format_BGR888);
    for (int y = 0; y < 30; ++y) {
      for (int x = 0; x < 40; ++x) {
        const QRgb c = translucent.pixel(x, y);
        const int a = name == "none" ? 255 : qAlpha(c);
        auto mix = [&](int top, int bottom) { return (top * a + bottom * (255 - a) + 127) / 255; };
        laid.setPixel(x, y, qRgb(mix(qRed(c), qRed(under)), mix(qGreen(c), qGreen(under)), mix(qBlue(c), qBlue(under))));
      }
    }
    const Outcome run = Cli({"encode", source, "-o", "out", "--overwrite", "--background", name});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadBytes(dir.File("out/glass.jpg")), jpegcodec::Encode(laid, 90));
  }
}
