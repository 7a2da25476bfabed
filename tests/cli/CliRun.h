// SPDX-License-Identifier: GPL-3.0-or-later
// lumesa-cli as a user runs it: a process without a display, its output and its exit
// status, from a copy in a scratch folder so that the settings file it reads (the
// one of a `lumesa` beside it) is the test's own.
#pragma once

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <string>
#include <utility>
#include <vector>

#include "TestFiles.h"

// The lines of a text, each without its line break.
inline std::vector<std::string> TextLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

struct Outcome {
  int status = -1;
  std::string out, err;
};

class CliRun {
 public:
  CliRun() {
    // With the plug-in helper it starts and its English texts, laid out as in the
    // build tree.
    for (const auto& [from, to] :
         {std::make_pair(LUMESA_CLI, program), std::make_pair(LUMESA_SPI_HELPER, helper)}) {
      QFile::copy(from, QString::fromStdString(to));
      ::chmod(to.c_str(), 0755);
    }
    QDir().mkpath(QString::fromStdString(dir.File("translations")));
    QFile::copy(LUMESA_ENGLISH, QString::fromStdString(dir.File("translations/lumesa_en.qm")));
  }

  // Starts the program; the caller waits for it.
  void Start(QProcess& process, const std::vector<std::string>& args) const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(QString::fromStdString(dir.Path()));
    QStringList list;
    for (const std::string& arg : args) list << QString::fromStdString(arg);
    process.start(QString::fromStdString(program), list);
  }

  // input: what the program reads on its standard input, which then ends.
  Outcome Cli(const std::vector<std::string>& args, const std::string& input = std::string()) const {
    QProcess process;
    Start(process, args);
    process.write(input.data(), static_cast<qint64>(input.size()));
    process.closeWriteChannel();
    Outcome run;
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit) return run;
    run.status = process.exitCode();
    run.out = process.readAllStandardOutput().toStdString();
    run.err = process.readAllStandardError().toStdString();
    return run;
  }

  ScratchDir dir;
  const std::string program = dir.File("lumesa-cli");
  const std::string helper = dir.File("lumesa-spi-helper");
};
