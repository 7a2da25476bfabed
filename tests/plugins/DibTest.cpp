// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <functional>

#include "Dib.h"
#include "SpiApi.h"
#include "SpiFixtures.h"

namespace {
// Passes each vector with its exact length, so a test presents a truncated or oversized block just
// by resizing the vector.
QImage Convert(const std::vector<uint8_t>& info, const std::vector<uint8_t>& bits) {
  return DibToImage(info.data(), info.size(), bits.data(), bits.size());
}
}  // namespace

TEST(Dib, ConvertsEveryBitCountInBothOrientations) {
  // Odd widths put padding at the end of every row, and 33 pixels of 1 bit cross
  // into a fifth byte.
  for (int bitCount : {1, 4, 8, 16, 24, 32})
    for (bool topDown : {false, true})
      for (auto [width, height] : {std::pair{5, 3}, {33, 2}, {1, 1}}) {
        // At 33 pixels of 1 bit a row takes (33 + 31) / 32 * 4 = 8 bytes, of which the last three
        // are padding. A reader that forgets the rounding goes wrong from the second row on.
        const Dib dib = MakeDib(bitCount, width, height, topDown);
        const QImage image = Convert(dib.info, dib.bits);
        // QImage equality covers size and format as well as pixels, so the result must be BGR888
        // for every bit count.
        EXPECT_EQ(image, dib.expected)
            << bitCount << " bits, " << width << "x" << height << (topDown ? " top-down" : " bottom-up");
      }
}

TEST(Dib, ShortPaletteShowsBlackBeyondItAndLongerBlocksAreFine) {
  Dib dib = MakeDib(8, 5, 3, false);
  Poke32(dib.info, 32, 2);  // two colours in use: every other index is beyond the table
  // Leaves the 40-byte header and two entries of four bytes, just what the count at offset 32 now
  // promises.
  dib.info.resize(40 + 8);
  // The surplus lies behind the last row. This picture is stored bottom-up, so a reader that
  // counted rows back from the end of the block would be off by 100 bytes.
  dib.bits.resize(dib.bits.size() + 100, 0xEE);
  const QImage image = Convert(dib.info, dib.bits);
  ASSERT_FALSE(image.isNull());
  // Pixel (0, 0) has index 0, (1, 0) index 3.
  EXPECT_EQ(image.pixel(0, 0), dib.expected.pixel(0, 0));
  // Index 3 is past the two entries. Black can only come from the fallback, as the full palette
  // has (162, 24, 122) there.
  EXPECT_EQ(image.pixel(1, 0), qRgb(0, 0, 0));
}

TEST(Dib, AlphaIsReadOnlyWhenTheMasksSaySo) {
  // A 32-bit DIB made alpha-bearing: the longer header with the four masks.
  auto withMasks = [](uint32_t alphaMask) {
    Dib dib = MakeDib(32, 5, 3, true);
    // A 32-bit DIB has no palette, so its block is only the 40-byte header, and growing it makes
    // room for the masks from offset 40 on. The size field must follow, as it tells the reader
    // which header this is.
    dib.info.resize(108, 0);
    Poke32(dib.info, 0, 108);
    Poke32(dib.info, 16, BI_BITFIELDS);
    for (auto [offset, mask] : {std::pair{40, 0x00FF0000u}, {44, 0x0000FF00u}, {48, 0x000000FFu}, {52, alphaMask}})
      Poke32(dib.info, offset, mask);
    return dib;
  };
  const Dib dib = withMasks(0xFF000000u);
  const QImage image = Convert(dib.info, dib.bits);
  ASSERT_EQ(image.format(), QImage::Format_ARGB32);
  // Going to BGR888 drops the alpha, which shows that the colours themselves were taken over
  // unchanged.
  EXPECT_EQ(image.convertToFormat(QImage::Format_BGR888), dib.expected);
  // 0xAB is the fourth byte MakeDib puts into each 32-bit pixel.
  EXPECT_EQ(qAlpha(image.pixel(2, 1)), 0xAB);
  // Other masks are a layout not read; a plain 32-bit DIB stays opaque (MakeDib's).
  EXPECT_TRUE(Convert(withMasks(0).info, dib.bits).isNull());
  // The very same pixel bytes under a plain header: the 0xAB is there but must be ignored.
  EXPECT_EQ(Convert(MakeDib(32, 5, 3, true).info, dib.bits).format(), QImage::Format_BGR888);
}

TEST(Dib, RefusesWhatItCannotReadInFull) {
  // Every entry spoils one thing in an 8-bit 5x3 DIB, whose header block is 40 + 1024 = 1064 bytes
  // and whose rows take 3 * 8 = 24. Several sit right at a limit: a size field of 1065, a palette
  // of 255 entries, rows of 23 bytes. The lowest height is the one 32-bit value whose sign cannot
  // be turned.
  const std::vector<std::pair<const char*, std::function<void(Dib&)>>> damage = {
      {"header cut short", [](Dib& d) { d.info.resize(39); }},
      {"biSize below 40", [](Dib& d) { Poke32(d.info, 0, 12); }},
      {"biSize beyond the block", [](Dib& d) { Poke32(d.info, 0, 40 + 1024 + 1); }},
      {"palette cut short", [](Dib& d) { d.info.resize(40 + 4 * 255); }},
      {"compressed", [](Dib& d) { Poke32(d.info, 16, 1); }},
      {"2 bits per pixel", [](Dib& d) { Poke16(d.info, 14, 2); }},
      {"0 bits per pixel", [](Dib& d) { Poke16(d.info, 14, 0); }},
      {"64 bits per pixel", [](Dib& d) { Poke16(d.info, 14, 64); }},
      {"width 0", [](Dib& d) { Poke32(d.info, 4, 0); }},
      {"negative width", [](Dib& d) { Poke32(d.info, 4, static_cast<uint32_t>(-5)); }},
      {"height 0", [](Dib& d) { Poke32(d.info, 8, 0); }},
      {"lowest height", [](Dib& d) { Poke32(d.info, 8, 0x80000000u); }},
      {"side beyond the limit", [](Dib& d) { Poke32(d.info, 4, 65536); }},
      {"pixels beyond the limit", [](Dib& d) { Poke32(d.info, 4, 60000), Poke32(d.info, 8, 60000); }},
      {"pixel rows one byte short", [](Dib& d) { d.bits.pop_back(); }},
      {"no pixels", [](Dib& d) { d.bits.clear(); }},
  };
  for (const auto& [what, apply] : damage) {
    // Built anew for each case so that damage does not add up and every refusal has a single
    // cause.
    Dib dib = MakeDib(8, 5, 3, false);
    apply(dib);
    EXPECT_TRUE(Convert(dib.info, dib.bits).isNull()) << what;
  }
  // Null pointers with zero lengths must give a null image as well, without being read.
  EXPECT_TRUE(DibToImage(nullptr, 0, nullptr, 0).isNull());
}
