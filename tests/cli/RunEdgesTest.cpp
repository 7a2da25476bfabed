// SPDX-License-Identifier: GPL-3.0-or-later
// How lumesa-cli ends when it is stopped, when its report has nowhere to go, and what
// it says of pictures too small for SSIMULACRA 2.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <chrono>
#include <csignal>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "CliRun.h"
#include "ColourFixtures.h"
#include "Files.h"
#include "TestFiles.h"

// Runs the command-line program as a child process and checks its exit status, both output streams
// and the files it leaves behind. Most cases go through the helpers of CliRun; the closed-pipe
// case spawns the program itself, because it has to set up descriptor 1 and the SIGPIPE action
// before the program starts. Relative arguments such as "in" and "out" are looked up again through
// dir.File, so the tests count on the child running inside the fixture's folder.
extern char** environ;

namespace {
class RunEdges : public ::testing::Test, public CliRun {
 protected:
  // The program's exit status with its standard output a pipe nobody reads any more,
  // and what it said on standard error. SIGPIPE has its default action, as in a shell.
  int IntoClosedPipe(const std::vector<std::string>& args, std::string& err) const {
    int pipeEnds[2];
    // O_CLOEXEC keeps the original descriptors out of the child. The read end is closed before the
    // spawn, so there is no moment at which a write could still succeed.
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return -1;
    ::close(pipeEnds[0]);
    const std::string errFile = dir.File("stderr.txt");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    // Standard error goes to a file, not a second pipe, so nothing has to be drained while waitpid
    // blocks.
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    // An ignored signal stays ignored across exec. Resetting it here makes the result independent
    // of how the test runner itself was started.
    posix_spawnattr_setsigdefault(&attributes, &pipeSignal);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    // The pointers are taken only once argv is complete: adding a string later could move the
    // others and leave them dangling. The null entry ends the list, as posix_spawn requires.
    for (std::string& arg : argv) pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(pipeEnds[1]);
    int status = 0;
    // posix_spawn returns its error instead of setting errno, and pid means nothing after a
    // failure, so waitpid is then skipped. On -1, err is left as the caller passed it.
    if (spawned != 0 || ::waitpid(pid, &status, 0) != pid) return -1;
    err = ReadText(errFile);
    // Death by a signal is mapped as a shell does it: SIGPIPE, 13, would give 141, which cannot be
    // confused with the program's own status 1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  static std::string ReadText(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
  }
};

TEST_F(RunEdges, AClosedPipeFailsTheReportWithStatusOne) {
  const std::string png = SaveImage(MakeTestImage(24, 16), dir.File("a.png"), "PNG");
  const std::vector<std::vector<std::string>> commands = {
      {"curve", png}, {"score", png, png, "--metrics", "psnr"}, {"--help"}};
  for (const auto& args : commands) {
    SCOPED_TRACE(args[0]);
    std::string err;
    EXPECT_EQ(IntoClosedPipe(args, err), 1);
    // "Broken pipe" is the system's text for EPIPE, so the program must have seen the write fail
    // and not merely have ended early.
    EXPECT_NE(err.find("cannot write the report: Broken pipe"), std::string::npos) << err;
  }
}

// Sixteen workers stopped at any moment: the JPEGs finished are in the report, every
// file in the output folder is one of them, and no temporary file is left.
TEST_F(RunEdges, AStoppedRunLeavesOnlyTheJpegsItReports) {
  std::vector<std::string> args = {"encode", "-j", "16", "-q", "50", "--score", "--json", "-r", "in", "-o", "out"};
  QDir().mkpath(QString::fromStdString(dir.File("in")));
  for (int i = 0; i < 160; ++i)
    SaveImage(MakeTestImage(96 + i % 7, 64), dir.File("in/s" + std::to_string(1000 + i) + ".png"), "PNG");
  int stopped = 0;
  for (int run = 0; run < 6; ++run) {
    // Even runs get SIGINT and odd ones SIGTERM, three of each.
    const int signal = run % 2 ? SIGTERM : SIGINT;
    SCOPED_TRACE(testing::Message() << "run " << run << ", signal " << signal);
    // JPEGs left by the previous run would count as present but not be reported, and would also
    // end the wait below at once.
    QDir(QString::fromStdString(dir.File("out"))).removeRecursively();
    QProcess process;
    Start(process, args);
    ASSERT_TRUE(process.waitForStarted());
    // Stopped early on, at a moment that moves from run to run.
    const auto first = [&] { return !QDir(QString::fromStdString(dir.File("out"))).isEmpty(); };
    // Polls until something visible is in the output folder, for 20000 waits of at least 1 ms. If
    // nothing appears the signal is sent all the same.
    for (int wait = 0; wait < 20000 && !first(); ++wait) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Adds 0, 7, 14 and so on up to 35 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(run * 7));
    ::kill(static_cast<pid_t>(process.processId()), signal);
    ASSERT_TRUE(process.waitForFinished(60000));
    // QProcess reports death by a signal as CrashExit. It is counted, not demanded of each run,
    // since a fast run may finish before its signal arrives.
    if (process.exitStatus() == QProcess::CrashExit) ++stopped;

    std::set<std::string> reported;
    // The report has to be whole JSON even after a stop: text that does not parse gives an empty
    // array, and the comparison below then fails if any file was written.
    const QJsonArray rows = QJsonDocument::fromJson(process.readAllStandardOutput()).array();
    for (const QJsonValue& row : rows) {
      EXPECT_TRUE(row.toObject()["error"].isNull()) << row.toObject()["error"].toString().toStdString();
      reported.insert(row.toObject()["output"].toString().toStdString());
    }
    std::set<std::string> present;
    // QDir::Hidden is needed so that a leftover temporary file whose name starts with a dot is
    // seen too.
    for (const QString& name : QDir(QString::fromStdString(dir.File("out"))).entryList(QDir::Files | QDir::Hidden))
      present.insert("out/" + name.toStdString());
    // Equality checks both directions: no file without a row, and no row without its file.
    EXPECT_EQ(present, reported);
    for (const std::string& name : present) EXPECT_GT(FileSizeOf(dir.File(name)), 0) << name;
  }
  EXPECT_GT(stopped, 0) << "every run ended before its signal";
}

// 7x7 and 8x8 lie on either side of the limit. Each picture is scored against itself, so the
// expected figures are exact: 0 for butteraugli and 100 for SSIMULACRA 2.
TEST_F(RunEdges, PicturesBelowEightPixelsHaveNoSsimulacra2) {
  const std::string tiny = SaveImage(MakeTestImage(7, 7), dir.File("tiny.png"), "PNG");
  const std::string eight = SaveImage(MakeTestImage(8, 8), dir.File("eight.png"), "PNG");
  Outcome run = Cli({"score", tiny, tiny});
  // The missing score makes the status 1, although the butteraugli figure is still printed.
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("ssimulacra2 none\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("butteraugli 0.000\n"), std::string::npos) << run.out;
  EXPECT_NE(run.err.find("no score for pictures below 8x8 pixels; these are 7x7"), std::string::npos) << run.err;
  run = Cli({"score", tiny, tiny, "--json", "--metrics", "ssimulacra2"});
  EXPECT_EQ(run.out, "{\"ssimulacra2\": null}\n");
  run = Cli({"score", eight, eight, "--metrics", "ssimulacra2"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "ssimulacra2 100.00\n");

  // A score bound cannot be met: refused for that file alone, with a row saying why.
  run = Cli({"encode", "--min-score", "90", "--json", tiny, eight, "-o", "out"});
  EXPECT_EQ(run.status, 1);
  const QJsonArray rows = QJsonDocument::fromJson(QByteArray::fromStdString(run.out)).array();
  ASSERT_EQ(rows.size(), 2);
  // Rows follow the order of the arguments, so the refused picture is row 0 and the encoded one
  // row 1.
  EXPECT_TRUE(rows[0].toObject()["error"].toString().contains("--min-score cannot be met")) << run.out;
  EXPECT_TRUE(rows[1].toObject()["error"].isNull()) << run.out;
  EXPECT_FALSE(FileExists(dir.File("out/tiny.jpg")));
  EXPECT_TRUE(FileExists(dir.File("out/eight.jpg")));
  // Scored after a fixed quality: written, with no SSIMULACRA 2 figure.
  run = Cli({"encode", "-q", "80", "--score", "--json", tiny, "-o", "scored"});
  EXPECT_EQ(run.status, 0) << run.err;
  const QJsonObject scored = QJsonDocument::fromJson(QByteArray::fromStdString(run.out)).array()[0].toObject();
  // On a const object a missing key reads as Undefined, for which isNull is false, so the key must
  // be there with an explicit null.
  EXPECT_TRUE(scored["ssimulacra2"].isNull()) << run.out;
  EXPECT_TRUE(scored["butteraugli"].isDouble()) << run.out;
}
// A picture whose color description cannot be used: said once on standard error for
// each command, and in encode's last column.
TEST_F(RunEdges, AColorNoteIsSaidOnceForTheFile) {
  const std::string bad = dir.File("bad-gamma.png"), good = dir.File("good.png");
  // gAMA holds the gamma times 100000, so 1 means 0.00001, a value the program refuses.
  colourtest::WritePngWithChunks(bad, {colourtest::PngChunk("gAMA", colourtest::Be32s({1}))}, 16, 12);
  colourtest::WritePngWithChunks(good, {}, 16, 12);
  // With the path in front and the newline at the end, only a complete line about this file
  // matches.
  const std::string note = bad + ": PNG gAMA, cHRM or cICP chunk invalid: shown as sRGB\n";
  const auto count = [](const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  };
  // With --score, encode needs the picture for both encoding and scoring, yet the note may appear
  // only once. The status stays 0 because the note is no failure.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"encode", bad, good, "-o", "out", "--csv", "--score"},
        std::vector<std::string>{"score", bad, good}, std::vector<std::string>{"curve", bad}}) {
    SCOPED_TRACE(args[0]);
    const Outcome run = Cli(args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(count(run.err, note), 1u) << run.err;
  }
  const Outcome run = Cli({"encode", bad, good, "-o", "out2", "--csv"});
  // The newline in the searched text proves that color is the last column.
  EXPECT_NE(run.out.find("ratio,quality,error,status,color\n"), std::string::npos) << run.out;
  EXPECT_EQ(count(run.out, "PNG gAMA, cHRM or cICP chunk invalid: shown as sRGB"), 1u) << run.out;
}
}  // namespace
