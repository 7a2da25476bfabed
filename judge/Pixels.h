// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the scored pictures row by row, whatever the program stored them as.
#pragma once

#include <QImage>
#include <cstdint>
#include <vector>

#include "BgrRows.h"

namespace colour {
class ColourSpace;
}

namespace judge {

struct Control;

// Throws std::invalid_argument unless both pictures have one size.
void CheckSameSize(const QImage& a, const QImage& b);

// The colour space the perceptual scores convert the pictures from; null when the
// values are sRGB already (untagged, sRGB, or a space the pictures' rows cannot be in),
// which keeps their own sRGB path.
const colour::ColourSpace* TaggedSpace(const Control& control);

// One row of B, G, R bytes in that space to linear light in sRGB's primaries, R, G, B
// interleaved; values beyond 0..1 are kept.
void LinearRow(const colour::ColourSpace& space, const uint8_t* bgr, int width, float* rgb);

}  // namespace judge
