// SPDX-License-Identifier: GPL-3.0-or-later
// A part of a picture previewed as the whole picture's JPEG shows it, at the cost of
// the part alone. The standard encoder codes blocks independently of each other (the
// differences of DC values are lossless), so a crop that starts on the encoder's block
// grid codes the same blocks; the compact encoder's blocks depend on the pixels a
// bounded distance around them, which it reads beyond the crop. Only the decoder's
// chroma upsampling reaches into the neighbouring block, which one block of margin
// absorbs.
#pragma once

#include <QImage>
#include <QRect>
#include <QSize>

#include "JpegCodec.h"

namespace jpegcodec {

// The encoder's block of pixels (MCU): 16×16 for 4:2:0, 16×8 for 4:2:2, 8×8 for 4:4:4.
QSize McuSize(Subsampling subsampling);

struct Crop {
  QRect source;  // what is encoded: on the block grid, one block beyond exact inside the picture
  QRect exact;   // where the crop's decode equals the whole picture's; covers the wanted part
};

// The crop for the wanted part of a picture of this size (wanted is clipped to the
// picture; an empty result when nothing of it lies inside).
Crop PlanCrop(const QRect& wanted, const QSize& picture, Subsampling subsampling);

// The crop's source encoded with these options and decoded (Format_BGR888): inside
// crop.exact (at crop.exact moved by -crop.source.topLeft()) its pixels are those of
// the whole picture encoded and decoded alike. Throws EJPEG, and Cancelled from a
// cancelled watch.
QImage PreviewCrop(const QImage& picture, const Crop& crop, const Options& options, Watch* watch = nullptr);

}  // namespace jpegcodec
