// SPDX-License-Identifier: GPL-3.0-or-later
#include "ColourConvert.h"

#include <cstdint>

#include "Lanes.h"

namespace compact {

namespace {

// One row of pixels to YCbCr, red first in each pixel or blue first. Kept apart, with
// the order fixed, so that the compiler turns it into vector code.
template <int kRed>
LUMESA_KERNEL void ConvertRow(const uint8_t* first, int count, float* __restrict luma, float* __restrict cb,
                              float* __restrict cr) {
  for (int x = 0; x < count; ++x) {
    const uint8_t* p = first + 3 * x;
    // kRed is 0 or 2, so 2 - kRed finds blue at the other end of the pixel while green stays in
    // the middle: kRed = 2 reads red from p[2] and blue from p[0].
    const float r = p[kRed], g = p[1], b = p[2 - kRed];
    luma[x] = 0.299f * r + 0.587f * g + 0.114f * b;
    // The three weights of each chroma row sum to 0, so a grey pixel gives exactly the offset: r =
    // g = b = 200 leaves cb and cr at 128, up to float rounding.
    cb[x] = -0.168736f * r - 0.331264f * g + 0.5f * b + 128;
    cr[x] = 0.5f * r - 0.418688f * g - 0.081312f * b + 128;
  }
}

LUMESA_KERNEL void CopyGreyRow(const uint8_t* first, int count, float* __restrict luma) {
  for (int x = 0; x < count; ++x) luma[x] = first[x];
}

LUMESA_TWO_WAYS(void, RgbRow,
                (const uint8_t* first, int count, float* __restrict luma, float* __restrict cb, float* __restrict cr),
                (first, count, luma, cb, cr), ConvertRow<0>)
LUMESA_TWO_WAYS(void, BgrRow,
                (const uint8_t* first, int count, float* __restrict luma, float* __restrict cb, float* __restrict cr),
                (first, count, luma, cb, cr), ConvertRow<2>)
LUMESA_TWO_WAYS(void, GreyRow, (const uint8_t* first, int count, float* __restrict luma), (first, count, luma),
                CopyGreyRow)

}  // namespace

// The caller must keep rect within the held pixels, as nothing is checked here. The format alone
// decides which planes are written, so components has to be 3 for RGB and BGR. A window can be
// passed in again: its planes are resized and overwritten.
void ConvertWindow(const Pixels& pixels, int components, Rect rect, Window& window) {
  window.x0 = rect.x;
  window.y0 = rect.y;
  window.width = rect.width;
  window.height = rect.height;
  const size_t count = static_cast<size_t>(rect.width) * rect.height;
  for (int c = 0; c < components; ++c) window.plane[c].resize(count);
  for (int y = 0; y < rect.height; ++y) {
    // rect is in picture coordinates but data starts at (left, top), so both are subtracted: with
    // top = 16 and rect.y = 20 the first row read is held row 4.
    const uint8_t* row = pixels.data + (rect.y + y - pixels.top) * pixels.stride;
    const size_t at = static_cast<size_t>(y) * rect.width;
    const uint8_t* first = row + (rect.x - pixels.left) * (pixels.format == PixelFormat::Grey ? 1 : 3);
    if (pixels.format == PixelFormat::Grey)
      GreyRow(first, rect.width, window.plane[0].data() + at);  // grey pictures have one component
    else if (pixels.format == PixelFormat::RGB)
      RgbRow(first, rect.width, window.plane[0].data() + at, window.plane[1].data() + at,
             window.plane[2].data() + at);
    else
      BgrRow(first, rect.width, window.plane[0].data() + at, window.plane[1].data() + at,
             window.plane[2].data() + at);
  }
}

}  // namespace compact
