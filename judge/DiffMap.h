// SPDX-License-Identifier: GPL-3.0-or-later
// Difference maps of a distorted picture against its original, made once per pair and
// shown as 8-bit pictures whose palette carries the colours: an amplification or a
// legend changes the palette, never the pixels. Pure computation; knows no window.
#pragma once

#include <QImage>
#include <QList>
#include <QRgb>
#include <vector>

#include "Scores.h"

namespace judge {

// The error map: per pixel the largest of the R, G and B absolute differences
// (0..255), Format_Indexed8 coloured with ErrorPalette(1). Pictures as for the scores
// (BGR888 or Indexed8, one size; other sizes throw std::invalid_argument); throws
// Cancelled when the control's flag is set.
QImage ErrorMap(const QImage& original, const QImage& distorted, const Control& control = {});

// 256 colours from black through blue and yellow to white whose lightness rises with
// the index, so a larger error always looks brighter.
const std::vector<QRgb>& FalseColourScale();

// The palette of an error map shown amplified (1, 4, 16, ...): error e takes the
// scale's colour at min(255, e × amplification).
QList<QRgb> ErrorPalette(int amplification);

// Butteraugli distances as an 8-bit picture: entry min(255, distance × this), so the
// bands' limits 1 and 2 fall on entries 32 and 64.
constexpr int kButteraugliSteps = 32;

// The distance map (one value per pixel, row by row) as Format_Indexed8 coloured with
// ButteraugliPalette(). A map of the wrong length throws std::invalid_argument.
QImage ButteraugliMap(const std::vector<float>& distances, int width, int height,
                      const Control& control = {});

// Below 1 (not visible) blue, 1 to 2 (noticeable) yellow, above 2 (clearly visible)
// red; within each band brighter as the distance grows.
QList<QRgb> ButteraugliPalette();

}  // namespace judge
