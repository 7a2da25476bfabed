// SPDX-License-Identifier: GPL-3.0-or-later
// What the third-party test suites expect of the bitmap reader beyond their folders.
#pragma once

#include <QStringList>

// Files of bmpsuite/b whose damage a reader can pass over (wrong densities, a wrong
// file or data size, an out-of-range palette index, bad run-length codes): they may
// load. Every other file there must be refused.
inline const QStringList kPassableBadBitmaps = {"baddens1.bmp",    "baddens2.bmp",     "badfilesize.bmp",
                                                "badbitssize.bmp", "pal8badindex.bmp", "badrle.bmp"};
