// SPDX-License-Identifier: GPL-3.0-or-later
// Two pictures read from two files, each in its own colour space, made ready for the
// scores, which take one space for both.
#pragma once

#include <QImage>
#include <memory>

#include "ColourSpace.h"

struct PictureInSpace {
  QImage image;
  std::shared_ptr<const colour::ColourSpace> space;  // null: sRGB
};

// Whether the two spaces give the same pixels the same colours: both sRGB, or one
// profile of one kind.
bool SameSpace(const std::shared_ptr<const colour::ColourSpace>& a,
               const std::shared_ptr<const colour::ColourSpace>& b);

// Left as they are when their spaces agree (the one space is then a's); else each
// converted through its own space to what an sRGB screen shows, the space then null.
// Pixels beyond sRGB's gamut are clipped there, as the screen clips them.
void IntoOneSpace(PictureInSpace& a, PictureInSpace& b);
