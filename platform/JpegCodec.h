// libjpeg encode and decode with the program's fixed settings. This is the only
// place that calls libjpeg; its setjmp/longjmp stays inside JpegCodec.cpp and
// failures leave as C++ exceptions.
#pragma once

#include <QImage>
#include <cstdint>
#include <vector>

namespace jpegcodec {

// Baseline JPEG at this quality (1..100) with the library's defaults otherwise
// (4:2:0, JFIF header, default DCT and Huffman tables). Takes Format_BGR888 rows as
// they are; other formats are converted row by row. An empty image gives no bytes.
// Throws EJPEG on a library error.
std::vector<uint8_t> Encode(const QImage& image, int quality);

// Full-size decode with block smoothing. Colour JPEGs give Format_BGR888; greyscale
// JPEGs give Format_Indexed8 with at most 236 grey levels (the library's one-pass
// quantiser with dithering), the colour map as palette. CMYK and YCCK (Adobe) JPEGs
// are turned into RGB. A stream cut short gives what the library could complete.
// Throws EJPEG on a fatal library error (empty input included) and EPictureTooLarge
// before allocating a picture beyond the program's limits.
QImage Decode(const uint8_t* data, size_t size);

}  // namespace jpegcodec
