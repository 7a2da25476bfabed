// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a picture row by row as B, G, R bytes (the program's own order), whatever
// it is stored as. The encoders and the scores read pictures this one way, so a
// picture is the same to both.
#pragma once

#include <QImage>
#include <cstdint>

class BgrRows {
 public:
  // Keeps a reference: the picture must outlive the rows.
  explicit BgrRows(const QImage& image);
  int Width() const { return image_->width(); }
  int Height() const { return image_->height(); }
  // Whether Row needs scratch: false for Format_BGR888, whose rows are read in place.
  bool Translates() const { return image_->format() != QImage::Format_BGR888; }
  // Row y: Format_BGR888 rows as they are, Format_Indexed8 through its palette (an
  // index beyond it is black), any other format converted; scratch (3 × width bytes)
  // holds the row when the picture needs translating. Safe from several threads, each
  // with its own scratch.
  const uint8_t* Row(int y, uint8_t* scratch) const;

 private:
  const QImage* image_;
  bool indexed_ = false;
  uint8_t palette_[256][3] = {};
};
