// SPDX-License-Identifier: GPL-3.0-or-later
// libjpeg encode and decode with the program's fixed settings. Every call into
// libjpeg runs in the guarded frame of codec/base/LibJpeg.h; failures leave as C++
// exceptions.
#pragma once

#include <QImage>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace jpegcodec {

enum class Subsampling { S420, S422, S444 };

// Which encoder writes the JPEG: libjpeg with its classic tables (the bytes cjpeg
// writes), or the compact encoder, which decides every coefficient itself for fewer
// bytes at the same look.
enum class Encoder { Standard, Compact };

// Markers copied into the JPEG after its JFIF header, each the whole payload of its
// marker: exif starts with "Exif\0\0", xmp with the XMP namespace and its NUL; icc is
// the bare profile (split into as many APP2 markers as it needs). A block beyond its
// limit below is left out rather than written as a marker other programs refuse.
struct Markers {
  std::vector<uint8_t> exif, icc, xmp;
  bool Empty() const { return exif.empty() && icc.empty() && xmp.empty(); }
};

// One marker holds at most this much after its two length bytes.
constexpr size_t kMaxMarkerPayload = 65533;
// An XMP packet fits one marker behind its namespace; extended XMP is not written.
constexpr size_t kMaxXmpPacket = 65502;
// The ICC profile travels in numbered parts of 65519 bytes, at most 255 of them.
constexpr size_t kMaxIccProfile = size_t{255} * 65519;
// Whether a block is written: present and within its limit.
inline bool MarkerFits(const std::vector<uint8_t>& block, size_t limit) {
  return !block.empty() && block.size() <= limit;
}

// Every choice that decides a JPEG's bytes. The preview, the save, the curve, the
// search and the command line all encode from one of these, so the bytes counted are
// the bytes written. The defaults give the program's classic baseline 4:2:0 JPEG.
struct Options {
  int quality = 90;  // 1..100
  Subsampling subsampling = Subsampling::S420;
  bool progressive = false;  // implies optimised Huffman tables, as cjpeg does
  bool optimize = false;     // optimised Huffman tables (the compact encoder always does)
  std::shared_ptr<const Markers> markers;  // null: none
  Encoder encoder = Encoder::Standard;
  int chromaOffset = 0;  // chroma quality - luma quality, -50..50
};

constexpr int kMinChromaOffset = -50, kMaxChromaOffset = 50;
// The chroma tables' quality: the luma quality moved by the offset, within 1..100.
int ChromaQuality(const Options& options);

// Lets another thread stop a long encode or decode between two rows and see how far
// it got. One watch may serve several calls in turn: each adds its own rows.
struct Watch {
  std::atomic<bool> cancel{false};
  std::atomic<long long> rows{0};
};

// Thrown instead of a result by an encode or decode whose watch was cancelled.
struct Cancelled {};

// Baseline JPEG at this quality (1..100) with the library's defaults otherwise
// (4:2:0, JFIF header, default DCT and Huffman tables). Takes Format_BGR888 rows as
// they are; other formats are converted row by row. An empty image gives no bytes.
// Throws EJPEG on a library error.
std::vector<uint8_t> Encode(const QImage& image, int quality);
// The same with every choice of the options; with default options the bytes are
// those of Encode(image, options.quality). The standard encoder with a chroma offset
// writes what cjpeg -quality Q,Q+D writes.
std::vector<uint8_t> Encode(const QImage& image, const Options& options);
// The same, watched: throws Cancelled once the watch is cancelled.
std::vector<uint8_t> Encode(const QImage& image, const Options& options, Watch* watch);

// What a decode met in its input: nothing wrong, data that ends before the picture
// does, or data the library had to guess past (bad codes, lost synchronisation).
enum class Damage { None, EndsEarly, Corrupt };

// What a library error code means to a user.
enum class ErrorKind { NotJpeg, EndsEarly, Corrupt, TooLarge, NoMemory, Other };
ErrorKind KindOfError(int code);

// Full-size decode with block smoothing. Colour JPEGs give Format_BGR888; greyscale
// JPEGs give Format_Indexed8 with at most 236 grey levels (the library's one-pass
// quantiser with dithering), the colour map as palette. CMYK and YCCK (Adobe) JPEGs
// are turned into RGB. A stream cut short gives what the library could complete, and
// damage (when given) says what was wrong. Throws EJPEG on a fatal library error
// (empty input included) and EPictureTooLarge before allocating a picture beyond the
// program's limits, or one whose header claims more blocks than its bytes could code.
QImage Decode(const uint8_t* data, size_t size);
// The same, watched: throws Cancelled once the watch is cancelled.
QImage Decode(const uint8_t* data, size_t size, Watch* watch, Damage* damage = nullptr);
// The inks of a CMYK or YCCK JPEG as decoded, before Decode turns them into RGB: C, M,
// Y, K bytes a pixel, row after row, for a conversion through the file's profile.
// adobe: stored inverted, as Adobe's JPEGs store them (255 = no ink). Empty for a JPEG
// of another kind. Throws as Decode does.
std::vector<uint8_t> DecodeInks(const uint8_t* data, size_t size, bool* adobe);

}  // namespace jpegcodec
