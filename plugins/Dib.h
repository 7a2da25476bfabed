// SPDX-License-Identifier: GPL-3.0-or-later
// Conversion of a plug-in's device-independent bitmap into a picture.
#pragma once

#include <QImage>
#include <cstddef>
#include <cstdint>

// Reads a BITMAPINFO (header, then the colour table at offset biSize) and the pixel
// rows that go with it, and returns the picture as Format_BGR888, top row first.
// Understands 1, 4, 8, 16 (5-5-5), 24 and 32 bits per pixel, BI_RGB, bottom-up and
// top-down. A 32-bit DIB with alpha (BI_BITFIELDS and the masks of SpiApi.h) gives
// Format_ARGB32, not premultiplied. Every length is checked against what the header claims: anything it
// cannot read in full (short blocks, unknown bit counts or compressions, sizes of 0
// or beyond the picture limits) gives a null image. The lengths may be larger than
// needed.
QImage DibToImage(const uint8_t* info, size_t infoLength, const uint8_t* bits, size_t bitsLength);

// DibToImage for a block that the picture may keep: a top-down 24-bit DIB becomes a
// picture over the block itself, which then frees it with free(); *bits is set to
// null when the picture took it. Other layouts are converted and *bits is left to
// the caller. Saves a copy of the whole picture for the common case.
QImage AdoptDib(const uint8_t* info, size_t infoLength, void** bits, size_t bitsLength);

// Both sides above 0 and the picture within the program's limits (Exceptions.h).
bool WithinPictureLimits(int64_t width, int64_t height);
