// SPDX-License-Identifier: GPL-3.0-or-later
// The command line's options: --help and --version answer on standard output, "--"
// ends the options, and everything else is a file as before.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>

#include "CommandLine.h"
#include "Files.h"
#include "FormHarness.h"
#include "TestFiles.h"

namespace {
// Turns a list of strings into the argc and argv that MakeCommandLine expects, with the program
// name put in front as argument 0. The tests below use it for the parsing rules, then start the
// real program for its printed answers, and finally give a form a file whose name looks like an
// option.
CommandLine Parse(std::vector<std::string> args) {
  args.insert(args.begin(), "lumesa");
  std::vector<char*> argv;
  // Taken only after the insertion above, which moves the strings; the pointers lead into `args`
  // and hold until this function returns.
  for (std::string& arg : args) argv.push_back(arg.data());
  return MakeCommandLine(static_cast<int>(argv.size()), argv.data());
}
}  // namespace

// The first "--" is dropped and a later one is a file like any other. Options count after a file
// too, but only in their exact spelling, so "-h" and "--HELP" are files. The tail puts quotes
// around a name with a blank.
TEST(CommandLine, OptionsEndAtADoubleDashAndEverythingElseIsAFile) {
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> params;
    std::string tail;
    bool help, version;
  } cases[] = {
      {{"a.png", "b c.png"}, {"a.png", "b c.png"}, "a.png \"b c.png\"", false, false},
      {{"a.png", "--help"}, {"a.png"}, "a.png", true, false},
      {{"--version"}, {}, "", false, true},
      {{"--", "--help", "--", "-x"}, {"--help", "--", "-x"}, "--help -- -x", false, false},
      {{"-h", "-help", "--HELP", "-"}, {"-h", "-help", "--HELP", "-"}, "-h -help --HELP -", false, false},
  };
  for (const auto& c : cases) {
    const CommandLine line = Parse(c.args);
    EXPECT_EQ(line.Params, c.params) << c.tail;
    EXPECT_EQ(line.Tail, c.tail);
    EXPECT_EQ(line.Help, c.help) << c.tail;
    EXPECT_EQ(line.Version, c.version) << c.tail;
  }
}

TEST(CommandLine, HelpAndVersionPrintOnStandardOutputWithoutADisplay) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // With no display named and no Qt platform chosen by the test run, a program that set up its
  // window system before answering would be likely to fail here.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) environment.remove(name);
  for (const char* option : {"--help", "--version"}) {
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(LUMESA_PROGRAM, {option});
    // Also false when the program could not be started; the limit is in milliseconds.
    ASSERT_TRUE(program.waitForFinished(30000)) << option;
    // Checked as well as the exit code, which means nothing after a crash.
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << option;
    EXPECT_EQ(program.readAllStandardError().toStdString(), "") << option;
    const QString out = program.readAllStandardOutput();
    // The help text is compared by its opening only, the version by its whole first line.
    EXPECT_TRUE(out.startsWith(std::string(option) == "--help" ? "Usage: lumesa" : "lumesa " LUMESA_VERSION "\n"))
        << out.toStdString();
  }
}

TEST(CommandLine, AFileNamedLikeAnOptionOpensAfterADoubleDashAndKeepsOneForItsCopy) {
  ScratchDir dir;
  WriteBytes(dir.File("--help"), {1, 2, 3});
  const QString cwd = QDir::currentPath();
  // The file has to be reached by the bare name "--help", since a path with a folder in front
  // would not look like an option.
  ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(dir.Path())));
  {
    FormHarness h({"--", "--help", "--version"});
    // Read, found in no format, and reported as such: not a missing file.
    EXPECT_EQ(h->Internals().CurrentFile, "--help");
    EXPECT_EQ(h->Internals().SourceSize, 3);
    EXPECT_TRUE(h.ui.errors.empty());
    EXPECT_EQ(h.ui.messages.size(), 1u);
    // The second file goes to a new copy of the program. Its "--" is passed on, or the copy would
    // take "--version" for an option.
    EXPECT_EQ(h.ui.started, (std::vector<std::vector<std::string>>{{OwnExecutablePath(), "--", "--version"}}));
  }
  // Restored for the tests that follow, after the block above has destroyed the form.
  QDir::setCurrent(cwd);
}
