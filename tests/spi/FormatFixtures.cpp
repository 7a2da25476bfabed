// SPDX-License-Identifier: GPL-3.0-or-later
#include "FormatFixtures.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include <gif_lib.h>
#include <tiffio.h>

#include "TestFiles.h"

namespace {

// The writers take their pixels from ReferencePicture() or from the PaletteIndex/PaletteColour
// pair, put them in a file and return the picture a decoder should give. TIFF and GIF are written
// in-process; the other formats save an intermediate picture beside the target, under the same
// path plus a suffix, and pass it to a command line through Run(). Where a tool alters the
// colours, the expectation is read back from a file instead of taken from memory. A target that
// cannot be opened or a command with a non-zero status throws, so a test stops at the fixture and
// not at a later comparison.
void Run(const std::string& command) {
  if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

// Transparent in a band, so that decoders dropping alpha must keep the colour under it.
QImage WithAlpha(const QImage& picture) {
  // ARGB32 is not premultiplied; a premultiplied format would turn the colour under zero alpha to
  // black.
  QImage rgba = picture.convertToFormat(QImage::Format_ARGB32);
  // Columns 0, 5, 10 and so on lose only their alpha byte: 0xff336699 becomes 0x00336699.
  for (int y = 0; y < rgba.height(); ++y)
    for (int x = 0; x < rgba.width(); ++x)
      if (x % 5 == 0) rgba.setPixel(x, y, rgba.pixel(x, y) & 0x00ffffffu);
  return rgba;
}

// Expects three bytes per pixel and copies the middle one, green, over its neighbours, so the
// result is the same for BGR and RGB order. The grey TIFF kinds store that same green sample.
QImage Grey(const QImage& picture) {
  QImage grey = picture;
  for (int y = 0; y < grey.height(); ++y) {
    uchar* row = grey.scanLine(y);
    for (int x = 0; x < grey.width(); ++x) row[3 * x] = row[3 * x + 2] = row[3 * x + 1];
  }
  return grey;
}

// A 16-colour picture: index of pixel (x, y) and the palette.
int PaletteIndex(int x, int y) { return (x / 3 + 2 * (y / 4)) % 16; }
// Valid for i from 0 to 15, where no channel leaves 0..255. Index 3 gives (48, 219, 35), as 3 * 97
// = 291 wraps to 35.
QRgb PaletteColour(int i) { return qRgb(i * 16, 255 - i * 12, (i * 97) % 256); }

// Draws what a decoder should show for a frame placed on a larger screen. Indices count from the
// frame's own corner: with the frame at (4, 5), pixel (7, 5) has index 1, while (0, 0) lies
// outside and takes the background colour.
QImage FromIndices(int width, int height, int left, int top, int frameWidth, int frameHeight, int background) {
  QImage picture(width, height, QImage::Format_BGR888);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      bool inside = x >= left && y >= top && x < left + frameWidth && y < top + frameHeight;
      picture.setPixel(x, y, PaletteColour(inside ? PaletteIndex(x - left, y - top) : background));
    }
  return picture;
}

}  // namespace

QImage ReferencePicture() { return MakeTestImage(35, 19); }

// Sets the tags common to all kinds, then lets each case add its sample layout and write the
// pixels. A case must set its tags before the first scanline or tile, because libtiff fixes the
// layout once writing starts.
QImage WriteTiff(const std::string& path, TiffKind kind, const std::vector<uint8_t>& icc) {
  const bool aligned = kind == TiffKind::Rgb8Aligned || kind == TiffKind::Grey8Aligned;
  // At 36 pixels both 108 bytes of RGB and 36 bytes of grey are multiples of 4; at 35 neither row
  // length is.
  const QImage ref = aligned ? MakeTestImage(36, 19) : ReferencePicture();
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  if (!tif) throw std::runtime_error("cannot write " + path);
  const uint32_t w = ref.width(), h = ref.height();
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  if (!icc.empty()) TIFFSetField(tif, TIFFTAG_ICCPROFILE, static_cast<uint32_t>(icc.size()), icc.data());
  // Holds for kinds that keep the full colour; the grey and palette cases replace it.
  QImage expected = ref;
  const uint16_t unassociated = EXTRASAMPLE_UNASSALPHA;
  std::vector<uint8_t> row;
  // Calls fill(y) to load the shared row buffer, then writes it. bytesPerRow must match the
  // scanline size that the tags imply. The buffer is zeroed once, not between rows.
  auto put = [&](auto&& fill, size_t bytesPerRow) {
    row.assign(bytesPerRow, 0);
    for (uint32_t y = 0; y < h; ++y) {
      fill(y);
      TIFFWriteScanline(tif, row.data(), y, 0);
    }
  };
  // Gives channel c in the order red, green, blue from pixels stored as BGR: red of pixel 2 is
  // byte 8.
  auto rgb = [&](uint32_t x, uint32_t y, int c) { return ref.constScanLine(y)[3 * x + 2 - c]; };
  switch (kind) {
    case TiffKind::Grey8Aligned:
      TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
      TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
      TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
      TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 5);
      put([&](uint32_t y) { for (uint32_t x = 0; x < w; ++x) row[x] = rgb(x, y, 1); }, w);
      expected = Grey(ref);
      break;
    case TiffKind::Rgb8Lzw:
    case TiffKind::Rgb8Aligned:
      TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
      TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
      TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
      TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
      // Strips of 4 rows split the 19 rows into five, the last one holding 3.
      TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 4);
      put([&](uint32_t y) { for (uint32_t x = 0; x < w; ++x) for (int c = 0; c < 3; ++c) row[3 * x + c] = rgb(x, y, c); }, 3 * w);
      break;
    case TiffKind::Rgba16: {
      TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
      TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 4);
      // Unassociated alpha means the colours are not multiplied by it, so they stay intact where
      // alpha is 0.
      TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &unassociated);
      TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
      TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
      put([&](uint32_t y) {
        auto* s = reinterpret_cast<uint16_t*>(row.data());
        for (uint32_t x = 0; x < w; ++x) {
          // The high byte carries the value: 200 becomes 51200 in even columns and 51455 in odd
          // ones, and both give 200 when shifted down by 8.
          for (int c = 0; c < 3; ++c) s[4 * x + c] = static_cast<uint16_t>(rgb(x, y, c) * 256 + (x & 1) * 255);  // low byte ignored
          s[4 * x + 3] = x % 5 == 0 ? 0 : 65535;
        }
      }, 8 * w);
      break;
    }
    case TiffKind::Cmyk8:
      TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
      TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 4);
      TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_SEPARATED);
      TIFFSetField(tif, TIFFTAG_INKSET, INKSET_CMYK);
      put([&](uint32_t y) {
        for (uint32_t x = 0; x < w; ++x) {
          // Ink is the complement of light and black stays 0, so the plain conversion returns the
          // exact value: 200 is stored as 55, and 255 - 55 is 200.
          for (int c = 0; c < 3; ++c) row[4 * x + c] = static_cast<uint8_t>(255 - rgb(x, y, c));
          row[4 * x + 3] = 0;
        }
      }, 4 * w);
      break;
    case TiffKind::Grey8Tiled: {
      TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
      TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
      TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
      TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16);
      TIFFSetField(tif, TIFFTAG_TILELENGTH, 16);
      std::vector<uint8_t> tile(16 * 16);
      // A 35 x 19 picture takes three tiles across and two down. Tiles have full size even at the
      // edges, so samples beyond the picture are filled with 0; the last column of tiles uses only
      // 3 of its 16 columns.
      for (uint32_t ty = 0; ty < h; ty += 16)
        for (uint32_t tx = 0; tx < w; tx += 16) {
          for (uint32_t y = 0; y < 16; ++y)
            for (uint32_t x = 0; x < 16; ++x)
              tile[16 * y + x] = tx + x < w && ty + y < h ? rgb(tx + x, ty + y, 1) : 0;
          TIFFWriteTile(tif, tile.data(), tx, ty, 0, 0);
        }
      expected = Grey(ref);
      break;
    }
    case TiffKind::Float32:
      TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 32);
      TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
      TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
      TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
      put([&](uint32_t y) {
        auto* s = reinterpret_cast<float*>(row.data());
        // Samples run from 0 to 1, so 51 is stored as 0.2 and scaling by 255 with rounding
        // restores it.
        for (uint32_t x = 0; x < w; ++x)
          for (int c = 0; c < 3; ++c) s[3 * x + c] = rgb(x, y, c) / 255.0f;
      }, 12 * w);
      break;
    case TiffKind::Palette4: {
      TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 4);
      TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
      TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
      std::vector<uint16_t> map[3];
      for (auto& m : map) m.assign(16, 0);
      // TIFF colour maps hold 16-bit values. Multiplying by 257 repeats the byte, so 255 becomes
      // 65535 and 48 becomes 12336, whose high byte is still 48.
      for (int i = 0; i < 16; ++i) {
        map[0][i] = static_cast<uint16_t>(qRed(PaletteColour(i)) * 257);
        map[1][i] = static_cast<uint16_t>(qGreen(PaletteColour(i)) * 257);
        map[2][i] = static_cast<uint16_t>(qBlue(PaletteColour(i)) * 257);
      }
      TIFFSetField(tif, TIFFTAG_COLORMAP, map[0].data(), map[1].data(), map[2].data());
      put([&](uint32_t y) {
        // The nibbles are OR-ed in below, so bits of the previous row must go first.
        std::fill(row.begin(), row.end(), 0);
        // Two pixels share a byte, the left one in the high nibble: indices 0 and 1 at x = 2 and 3
        // give 0x01. With 35 pixels the 18th byte uses only its high nibble.
        for (uint32_t x = 0; x < w; ++x) row[x / 2] |= static_cast<uint8_t>(PaletteIndex(x, y) << (x % 2 ? 0 : 4));
      }, (w + 1) / 2);
      expected = FromIndices(w, h, 0, 0, w, h, 0);
      break;
    }
  }
  // Closing flushes the data and writes the directory; before that the file is not readable as a
  // TIFF.
  TIFFClose(tif);
  return expected;
}

// The size exists only in the tags, so a huge picture can be claimed by a tiny file.
void WriteTiffHeader(const std::string& path, uint32_t width, uint32_t height) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  if (!tif) throw std::runtime_error("cannot write " + path);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 1);
  TIFFWriteDirectory(tif);
  TIFFClose(tif);
}

QImage WriteGif(const std::string& path, bool offsetInterlaced) {
  // With the offset, the 35 x 19 frame leaves 4 columns on the left, 2 on the right, 5 rows above
  // and 3 below, so the background shows on every side.
  const int screenW = offsetInterlaced ? 41 : 35, screenH = offsetInterlaced ? 27 : 19;
  const int left = offsetInterlaced ? 4 : 0, top = offsetInterlaced ? 5 : 0, w = 35, h = 19, background = 7;
  int error = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  if (!gif) throw std::runtime_error("cannot write " + path);
  GifColorType colours[16];
  for (int i = 0; i < 16; ++i)
    colours[i] = {static_cast<GifByteType>(qRed(PaletteColour(i))), static_cast<GifByteType>(qGreen(PaletteColour(i))),
                  static_cast<GifByteType>(qBlue(PaletteColour(i)))};
  ColorMapObject* map = GifMakeMapObject(16, colours);
  // Must precede the screen description, which writes the header; the graphics control extension
  // belongs to GIF89a.
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, screenW, screenH, 4, background, map);
  // Index 3 is transparent: its colour must still show.
  GifByteType control[4] = {1, 0, 0, 3};
  // The set low bit of the first byte enables transparency and the last byte names the index. The
  // block applies to the image that follows, so it comes before the image description.
  EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control);
  EGifPutImageDesc(gif, left, top, w, h, offsetInterlaced, nullptr);
  std::vector<GifPixelType> line(w);
  // EGifPutLine stores rows in the order given, so interlacing is done here: rows 0, 8, 16, then
  // 4, 12, then 2, 6, 10, 14, 18, then the nine odd ones, 19 in all.
  static const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
  for (int pass = 0; pass < (offsetInterlaced ? 4 : 1); ++pass)
    for (int y = offsetInterlaced ? start[pass] : 0; y < h; y += offsetInterlaced ? step[pass] : 1) {
      for (int x = 0; x < w; ++x) line[x] = static_cast<GifPixelType>(PaletteIndex(x, y));
      EGifPutLine(gif, line.data(), w);
    }
  EGifCloseFile(gif, &error);
  // The screen description took its own copy of the map, so this one is still ours to free.
  GifFreeMapObject(map);
  return FromIndices(screenW, screenH, left, top, w, h, background);
}

QImage WriteWebp(const std::string& path) {
  SaveImage(WithAlpha(ReferencePicture()), path + ".png", "PNG");
  // Without -exact, cwebp may change the colour under transparent pixels even in lossless mode,
  // and the returned picture would no longer match.
  Run("cwebp -quiet -lossless -exact '" + path + ".png' -o '" + path + "'");
  return ReferencePicture();
}

QImage WriteJxl(const std::string& path, bool grey) {
  QImage ref = grey ? Grey(ReferencePicture()) : ReferencePicture();
  // The grey file has one channel and no alpha; equal channels convert to Grayscale8 without
  // change. Distance 0 below makes the encoding lossless.
  SaveImage(grey ? ref.convertToFormat(QImage::Format_Grayscale8) : WithAlpha(ref), path + ".png", "PNG");
  Run("cjxl --quiet -d 0 '" + path + ".png' '" + path + "' >/dev/null 2>&1");
  return ref;
}

QImage WriteHeif(const std::string& path, bool avif) {
  SaveImage(WithAlpha(ReferencePicture()), path + ".png", "PNG");
  Run(std::string("heif-enc -L ") + (avif ? "-A " : "") + "'" + path + ".png' -o '" + path + "' >/dev/null 2>&1");
  // Even "lossless" passes through YCbCr; the expectation is libheif's own decoding.
  Run("heif-convert '" + path + "' '" + path + ".out.png' >/dev/null 2>&1");
  // Converting to BGR888 drops the alpha channel that the decoded PNG may carry.
  return QImage(QString::fromStdString(path + ".out.png")).convertToFormat(QImage::Format_BGR888);
}

QImage WritePpm(const std::string& path) {
  SaveImage(ReferencePicture(), path + ".ppm", "PPM");
  Run("pamtopnm '" + path + ".ppm' > '" + path + "'");
  return ReferencePicture();
}

QImage WritePgm16(const std::string& path) {
  SaveImage(ReferencePicture(), path + ".ppm", "PPM");
  // Raising the depth to 65535 multiplies each 8-bit sample by 257, so the high byte equals the
  // sample of the 8-bit file made below.
  Run("ppmtopgm '" + path + ".ppm' | pnmdepth 65535 > '" + path + "'");
  // ppmtopgm weighs the three colours; read its result back through Qt for the expectation.
  Run("ppmtopgm '" + path + ".ppm' > '" + path + ".pgm'");
  return QImage(QString::fromStdString(path + ".pgm")).convertToFormat(QImage::Format_BGR888);
}

QImage WritePamAlpha(const std::string& path) {
  SaveImage(ReferencePicture(), path + ".ppm", "PPM");
  SaveImage(ReferencePicture().convertToFormat(QImage::Format_Grayscale8), path + ".pgm", "PGM");
  // Stacks the three colour planes and the grey one into four, so alpha varies with the picture.
  // The two inputs must have the same size; the expectation ignores alpha.
  Run("pamstack -tupletype=RGB_ALPHA '" + path + ".ppm' '" + path + ".pgm' > '" + path + "' 2>/dev/null");
  return ReferencePicture();
}
