// SPDX-License-Identifier: GPL-3.0-or-later
// ヘルプ → lumesa について: the version, the licence, the libraries and their versions,
// and where the README is.
#pragma once

#include <QString>

class QWidget;

QString AboutText();
void ShowAbout(QWidget* parent);
