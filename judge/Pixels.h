// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the scored pictures row by row, whatever the program stored them as.
#pragma once

#include <QImage>
#include <cstdint>
#include <vector>

namespace judge {

// Throws std::invalid_argument unless both pictures have one size.
void CheckSameSize(const QImage& a, const QImage& b);

// Rows of a picture as B, G, R bytes (the program's own order): Format_BGR888 rows as
// they are, Format_Indexed8 through its palette (an index beyond it is black, as the
// encoder reads it), any other format converted once.
class BgrRows {
 public:
  explicit BgrRows(const QImage& image);
  int Width() const { return image_->width(); }
  int Height() const { return image_->height(); }
  // Row y; scratch (3 × width bytes) holds it when the picture needs translating.
  const uint8_t* Row(int y, uint8_t* scratch) const;

 private:
  QImage converted_;
  const QImage* image_;
  bool indexed_ = false;
  uint8_t palette_[256][3] = {};
};

}  // namespace judge
