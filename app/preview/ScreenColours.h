// SPDX-License-Identifier: GPL-3.0-or-later
// A picture's colours as an sRGB screen shows them: the panes, their comparisons and
// the overview all go through one conversion, so both pictures see the same.
#pragma once

#include <QImage>
#include <memory>

#include "ImageControl.h"

namespace colour {
class ColourSpace;
}

// Converts drawn rows of a picture in this space to sRGB; empty for a picture whose
// values are sRGB already, which is drawn as stored.
TImage::ScreenColours ScreenColoursFor(const std::shared_ptr<const colour::ColourSpace>& space);

// The same over a whole picture, made Format_RGB32 first; nothing without a conversion.
// Safe on any thread.
void ToScreenColours(const TImage::ScreenColours& convert, QImage& image);
