// SPDX-License-Identifier: GPL-3.0-or-later
#include "Pixels.h"

#include <stdexcept>

#include "ColourSpace.h"
#include "Scores.h"

namespace judge {

void CheckSameSize(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) throw std::invalid_argument("the pictures differ in size");
}

const colour::ColourSpace* TaggedSpace(const Control& control) {
  const colour::ColourSpace* space = control.colour.get();
  // CMYK pictures reach the scores already converted to sRGB.
  if (!space || space->IsSrgb() || (space->Channels() != 1 && space->Channels() != 3)) return nullptr;
  return space;
}

void LinearRow(const colour::ColourSpace& space, const uint8_t* bgr, int width, float* rgb) {
  // A grey picture's rows hold its value three times; the blue byte stands for them.
  const colour::Layout layout = space.Channels() == 1 ? colour::Layout::GreyAsBgr8 : colour::Layout::Bgr8;
  if (!space.ToLinearSrgb(layout, bgr, ptrdiff_t(width) * 3, rgb, ptrdiff_t(width) * 3, width, 1))
    throw std::runtime_error("the color space cannot convert the pictures");
}

}  // namespace judge
