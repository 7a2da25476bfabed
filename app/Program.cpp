// SPDX-License-Identifier: GPL-3.0-or-later
#include "Program.h"

#include <QApplication>
#include <QIcon>
#include <QLocale>
#include <cstdio>
#include <cstdlib>

#include "CommandLine.h"
#include "Files.h"
#include "Form.h"
#include "Language.h"
#include "Memory.h"
#include "PluginProgress.h"
#include "SpiSandbox.h"
#include "Ui.h"
#include "aToolDlg.h"

namespace {
// Plug-ins run in the helper beside the program, never in the window's process.
TSpiSandbox& ProcessSandbox() {
  static TSpiSandbox sandbox;
  return sandbox;
}
}  // namespace

TSpiload& ProcessSpiload() { return ProcessSandbox(); }

namespace {
QIcon ProgramIcon() {
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64, 128, 256}) icon.addFile(QString(":/icons/lumesa-%1.png").arg(size));
  return icon;
}

bool HasDisplay() {
  auto set = [](const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
  };
  return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM");
}
}  // namespace

void LoadWholeTail(TForm1& form, const CommandLine& line) {
  // The whole tail finds a file whose name holds blanks that the system split into
  // several parameters. When it equals the first parameter, that file has just been
  // loaded, and loading it again would only repeat the work (and any error). A
  // failure here is shown like any other and the window comes up: a damaged picture
  // is no reason to end the program.
  const bool alreadyLoaded = !line.Params.empty() && line.Tail == line.Params[0];
  if (!alreadyLoaded && FileExists(line.Tail)) HandleEvent([&] { form.LoadImageFile(line.Tail); });
}

int RunProgram(int argc, char** argv) {
  // Answered before anything else, so they need no display.
  const CommandLine options = MakeCommandLine(argc, argv);
  if (options.Help || options.Version) {
    std::fputs((options.Help ? WindowHelpText() : VersionText()).c_str(), stdout);
    return 0;
  }
  if (!HasDisplay()) {
    std::fprintf(stderr,
                 "lumesa: no display to open a window on (DISPLAY is not set).\n"
                 "Run it inside a desktop session, or on a virtual one: xvfb-run -a %s [IMAGE...]\n",
                 argc > 0 ? argv[0] : "lumesa");
    return 1;
  }
  KeepFreedPictureMemory();
  TSpiload& spiload = ProcessSpiload();
  QApplication app(argc, argv);
  TPluginProgress progress;
  ProcessSandbox().SetWaiter(&progress);
  struct Unset {
    ~Unset() { ProcessSandbox().SetWaiter(nullptr); }
  } unset;
  QApplication::setApplicationName("lumesa");
  QGuiApplication::setDesktopFileName("lumesa");
  QApplication::setWindowIcon(ProgramIcon());
  InstallTranslations(ChooseLanguage(LanguageSetting(), QLocale::system()), TranslationsFolder());
  ProgramCommandLine() = MakeCommandLine(argc, argv);

  TToolDlg* toolDlg = nullptr;
  TForm1 form(spiload, toolDlg);
  TToolDlg dialog(&form);
  toolDlg = &dialog;

  LoadWholeTail(form, ProgramCommandLine());

  form.show();
  return app.exec();
}
