// SPDX-License-Identifier: GPL-3.0-or-later
// The small pictures of the control bar's buttons, drawn so no image files ship.
#pragma once

#include <QIcon>

QIcon ZoomInGlyph();
QIcon ZoomOutGlyph();
QIcon OpenGlyph();
QIcon SaveGlyph();
