// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file: section "config" at creation and at close.
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <algorithm>

#include "BatchWindow.h"
#include "CompareView.h"
#include "DPanel.h"
#include "Files.h"
#include "Form.h"
#include "EncoderChoices.h"
#include "IniFile.h"
#include "PreviewScores.h"
#include "Rsub.h"
#include "SettingsFile.h"

namespace {
const char kConfig[] = "config";

// A size no window of ours needs beyond: the whole desktop. A damaged file asking for
// a window millions of pixels wide would otherwise have the window system allocate it.
QSize LargestWindow(const QWidget& window) {
  const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
  return screen ? screen->virtualGeometry().size() : QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}
}  // namespace

void TForm1::LoadSettings() {
  const TIniFile ini(SettingsFileName());

  const int quality = ini.ReadInteger(kConfig, "quality", -1);
  if (quality != -1) {
    const QSignalBlocker quiet(TrackBar1);  // nothing to re-encode yet
    TrackBar1->setValue(quality);
    Label2->setText(QString::number(TrackBar1->value()));
  }

  SuitScreen(ini);
  // Each bound by itself; -1 leaves it to the window system. The position is the
  // frame's, the size the window's own (see SaveSettings).
  const int x = ini.ReadInteger(kConfig, "x", -1);
  if (x != -1) move(x, pos().y());
  const int y = ini.ReadInteger(kConfig, "y", -1);
  if (y != -1) move(pos().x(), y);
  const QSize largest = LargestWindow(*this);
  const int lx = ini.ReadInteger(kConfig, "lx", -1);
  if (lx != -1) resize(std::min(lx, largest.width()), height());
  const int ly = ini.ReadInteger(kConfig, "ly", -1);
  if (ly != -1) resize(width(), std::min(ly, largest.height()));

  SaveConfig = ini.ReadBool(kConfig, "save", false);

  if (ini.ReadBool(kConfig, "toolbar", false)) DropPanel1->SetAlign(Panel1, TAlign::Top);

  // No "susie" key at all: the plug-ins installed with the program.
  const AnsiString susie = PluginFolderSetting(ini);
  LoadPluginSettings(ini);
  if (DirectoryExists(susie)) Spiload.LoadPlugins(susie);

  Scores->LoadSettings(ini);
  Compare->LoadSettings(ini);
  EncoderChoices->Load(ini);
  BatchWindow->Load(ini);
}

void TForm1::SaveSettings() {
  TIniFile ini(SettingsFileName());
  if (SaveConfig) {
    ini.WriteInteger(kConfig, "quality", TrackBar1->value());
    // The window system's frame is not known before the window is first mapped, so
    // the size stored is the one resize() takes back; the frame's would make the
    // window grow by its frame at every start.
    ini.WriteInteger(kConfig, "x", pos().x());
    ini.WriteInteger(kConfig, "y", pos().y());
    ini.WriteInteger(kConfig, "lx", width());
    ini.WriteInteger(kConfig, "ly", height());
  }
  SaveToolSettings(ini);
  Scores->SaveSettings(ini);
  SavePluginSettings(ini);
  Compare->SaveSettings(ini);
  EncoderChoices->Save(ini);
  BatchWindow->Save(ini);
  CreateSettingsFolder(ini.FileName());
  ini.UpdateFile();
}
