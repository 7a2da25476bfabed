// SPDX-License-Identifier: GPL-3.0-or-later
// Small pictures in each plug-in's format, made at test time with the format's own
// library (libtiff, giflib) or command-line encoder (cwebp, cjxl, heif-enc, netpbm).
// Each writer returns the picture that decoding the file must give (Format_BGR888).
#pragma once

#include <QImage>
#include <cstdint>
#include <string>
#include <vector>

// The Aligned kinds are 36 pixels wide, so that their rows are as long as the DIB's.
enum class TiffKind { Rgb8Lzw, Rgb8Aligned, Grey8Aligned, Rgba16, Cmyk8, Grey8Tiled, Float32, Palette4 };

// With icc, the file carries that colour profile.
QImage WriteTiff(const std::string& path, TiffKind kind, const std::vector<uint8_t>& icc = {});
// A TIFF whose header claims width x height and holds no pixels.
void WriteTiffHeader(const std::string& path, uint32_t width, uint32_t height);
// A 16-colour GIF; with offset, an interlaced frame placed inside a larger screen.
QImage WriteGif(const std::string& path, bool offsetInterlaced);
QImage WriteWebp(const std::string& path);  // lossless, with transparent pixels
QImage WriteJxl(const std::string& path, bool grey);
QImage WriteHeif(const std::string& path, bool avif);
QImage WritePpm(const std::string& path);
QImage WritePgm16(const std::string& path);
QImage WritePamAlpha(const std::string& path);

// The picture most fixtures encode: 35 x 19, so rows need padding.
QImage ReferencePicture();
