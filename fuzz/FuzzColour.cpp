// SPDX-License-Identifier: GPL-3.0-or-later
// ICC profiles from files and plug-ins: taken or ignored, and when taken, converting
// pixels through them neither crashes nor reads or writes beyond the rows.
#include <cstdint>
#include <vector>

#include "ColourSpace.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const colour::ColourSpace space = colour::ColourSpace::FromIcc(data, size);
  if (space.IsSrgb()) return 0;
  // Every byte value in each channel, in each layout the space accepts.
  std::vector<uint8_t> in(256 * 4);
  for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint8_t>(i / 4 + i % 4 * 61);
  std::vector<uint8_t> shown(256 * 3);
  std::vector<float> linear(256 * 3);
  for (colour::Layout layout : {colour::Layout::Bgr8, colour::Layout::Grey8, colour::Layout::GreyAsBgr8,
                                colour::Layout::Cmyk8, colour::Layout::InvertedCmyk8}) {
    if (!space.Accepts(layout)) continue;
    space.ToSrgb8(layout, in.data(), 0, shown.data(), 0, 256, 1);
    space.ToLinearSrgb(layout, in.data(), 0, linear.data(), 0, 256, 1);
  }
  return 0;
}
