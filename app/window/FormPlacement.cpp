// SPDX-License-Identifier: GPL-3.0-or-later
// The window's size at a first start.
#include <QGuiApplication>
#include <QScreen>

#include "Form.h"
#include "IniFile.h"

void TForm1::SuitScreen(const TIniFile& ini) {
  auto absent = [&](const char* key) { return ini.ReadInteger("config", key, -1) == -1; };
  if (!absent("lx") || !absent("ly")) return;
  const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  // Most of the screen, so a photograph shows more than a corner: never less than the
  // design's size, never more than the screen.
  const QRect area = screen->availableGeometry();
  const QSize suited = (area.size() * 0.8).expandedTo(size()).boundedTo(area.size());
  resize(suited);
  if (absent("x") && absent("y")) move(area.center() - QPoint(suited.width() / 2, suited.height() / 2));
}
