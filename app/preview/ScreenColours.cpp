// SPDX-License-Identifier: GPL-3.0-or-later
#include "ScreenColours.h"

#include <vector>

#include "ColourSpace.h"

// Turns a colour space into a row converter to sRGB, which the second function runs over an image
// row by row; an empty converter leaves the pixels as they are.
TImage::ScreenColours ScreenColoursFor(const std::shared_ptr<const colour::ColourSpace>& space) {
  if (!space || space->IsSrgb() || (space->Channels() != 1 && space->Channels() != 3)) return {};
  // Grey pictures are drawn as three equal samples: the blue one stands for them.
  const colour::Layout layout = space->Channels() == 1 ? colour::Layout::GreyAsBgr8 : colour::Layout::Bgr8;
  // The captured shared pointer keeps the space alive as long as the converter.
  return [space, layout](uint32_t* row, int width) {
    // Each thread reuses its own buffers, so concurrent calls never share them.
    thread_local std::vector<uint8_t> in, out;
    in.resize(size_t(width) * 3);
    out.resize(size_t(width) * 3);
    for (int x = 0; x < width; ++x) {
      // Blue goes first: 0xff102030 becomes 0x30, 0x20, 0x10.
      in[3 * x] = uint8_t(row[x]);
      in[3 * x + 1] = uint8_t(row[x] >> 8);
      in[3 * x + 2] = uint8_t(row[x] >> 16);
    }
    if (!space->ToSrgb8(layout, in.data(), ptrdiff_t(in.size()), out.data(), ptrdiff_t(out.size()), width, 1))
      return;  // never for the layouts chosen above: the stored colours stay
    for (int x = 0; x < width; ++x)
      row[x] = 0xff000000u | uint32_t(out[3 * x + 2]) << 16 | uint32_t(out[3 * x + 1]) << 8 | out[3 * x];
  };
}

void ToScreenColours(const TImage::ScreenColours& convert, QImage& image) {
  if (!convert || image.isNull()) return;
  if (image.format() != QImage::Format_RGB32) image = image.convertToFormat(QImage::Format_RGB32);
  // scanLine detaches shared pixels, so other copies of the image keep their stored colours.
  for (int y = 0; y < image.height(); ++y) convert(reinterpret_cast<uint32_t*>(image.scanLine(y)), image.width());
}
