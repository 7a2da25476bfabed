// SPDX-License-Identifier: GPL-3.0-or-later
#include "BgrRows.h"

#include <cstring>

BgrRows::BgrRows(const QImage& image) : image_(&image) {
  if (image.format() != QImage::Format_Indexed8) return;
  indexed_ = true;
  const QList<QRgb> table = image.colorTable();
  for (int i = 0; i < 256 && i < table.size(); ++i) {
    palette_[i][0] = static_cast<uint8_t>(qBlue(table[i]));
    palette_[i][1] = static_cast<uint8_t>(qGreen(table[i]));
    palette_[i][2] = static_cast<uint8_t>(qRed(table[i]));
  }
}

const uint8_t* BgrRows::Row(int y, uint8_t* scratch) const {
  const uint8_t* row = image_->constScanLine(y);
  const int width = image_->width();
  if (indexed_) {
    for (int x = 0; x < width; ++x) std::memcpy(scratch + 3 * x, palette_[row[x]], 3);
    return scratch;
  }
  if (image_->format() == QImage::Format_BGR888) return row;
  // Rare (the program's pictures are BGR888 or indexed): one row at a time, so that
  // no second picture is held.
  const QImage line = image_->copy(0, y, width, 1).convertToFormat(QImage::Format_BGR888);
  std::memcpy(scratch, line.constScanLine(0), static_cast<size_t>(width) * 3);
  return scratch;
}
