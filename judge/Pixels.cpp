// SPDX-License-Identifier: GPL-3.0-or-later
#include "Pixels.h"

#include <cstring>
#include <stdexcept>

namespace judge {

void CheckSameSize(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) throw std::invalid_argument("the pictures differ in size");
}

BgrRows::BgrRows(const QImage& image) : image_(&image) {
  if (image.format() == QImage::Format_Indexed8) {
    indexed_ = true;
    const QList<QRgb> table = image.colorTable();
    for (int i = 0; i < 256 && i < table.size(); ++i) {
      palette_[i][0] = static_cast<uint8_t>(qBlue(table[i]));
      palette_[i][1] = static_cast<uint8_t>(qGreen(table[i]));
      palette_[i][2] = static_cast<uint8_t>(qRed(table[i]));
    }
  } else if (image.format() != QImage::Format_BGR888) {
    converted_ = image.convertToFormat(QImage::Format_BGR888);
    image_ = &converted_;
  }
}

const uint8_t* BgrRows::Row(int y, uint8_t* scratch) const {
  const uint8_t* row = image_->constScanLine(y);
  if (!indexed_) return row;
  for (int x = 0; x < image_->width(); ++x) std::memcpy(scratch + 3 * x, palette_[row[x]], 3);
  return scratch;
}

}  // namespace judge
