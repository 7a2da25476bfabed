// SPDX-License-Identifier: GPL-3.0-or-later
#include "JpegCrop.h"

#include <algorithm>

namespace jpegcodec {

QSize McuSize(Subsampling subsampling) {
  switch (subsampling) {
    case Subsampling::S420:
      return {16, 16};
    case Subsampling::S422:
      return {16, 8};
    case Subsampling::S444:
      break;
  }
  return {8, 8};
}

namespace {
// [from, to) widened to the block grid, then by one block on each side, within [0, size).
void Widen(int from, int to, int block, int size, int& alignedFrom, int& alignedTo, int& sourceFrom,
           int& sourceTo) {
  alignedFrom = from / block * block;
  alignedTo = std::min(size, (to + block - 1) / block * block);
  sourceFrom = std::max(0, alignedFrom - block);
  sourceTo = std::min(size, alignedTo + block);
}
}  // namespace

Crop PlanCrop(const QRect& wanted, const QSize& picture, Subsampling subsampling) {
  const QRect inside = wanted.intersected(QRect(QPoint(0, 0), picture));
  if (inside.isEmpty()) return {};
  const QSize block = McuSize(subsampling);
  int ax0, ax1, sx0, sx1, ay0, ay1, sy0, sy1;
  Widen(inside.left(), inside.right() + 1, block.width(), picture.width(), ax0, ax1, sx0, sx1);
  Widen(inside.top(), inside.bottom() + 1, block.height(), picture.height(), ay0, ay1, sy0, sy1);
  return {QRect(sx0, sy0, sx1 - sx0, sy1 - sy0), QRect(ax0, ay0, ax1 - ax0, ay1 - ay0)};
}

QImage PreviewCrop(const QImage& picture, const Crop& crop, const Options& options, Watch* watch) {
  if (crop.source.isEmpty()) return {};
  QImage part;
  if (picture.format() == QImage::Format_BGR888) {
    // The rows of the picture as they are, without a copy.
    const QRect& s = crop.source;
    part = QImage(picture.constScanLine(s.top()) + 3 * s.left(), s.width(), s.height(),
                  picture.bytesPerLine(), QImage::Format_BGR888);
  } else {
    part = picture.copy(crop.source);
  }
  const std::vector<uint8_t> bytes = Encode(part, options, watch);
  return Decode(bytes.data(), bytes.size(), watch);
}

}  // namespace jpegcodec
