// SPDX-License-Identifier: GPL-3.0-or-later
// The compact encoder behind the engine's seam, for the engine's own files: its
// settings for an options record (the whole encode, the prepared picture and the
// viewport's regions must quantise alike), its pixels, and its failures as the
// engine's.
#pragma once

#include <QImage>
#include <cstdint>
#include <vector>

#include "Compact.h"
#include "JpegCodec.h"

namespace jpegcodec {

// Quality, chroma quality and subsampling, and the shared pool as the crew; no
// markers, the number of threads left to the encoder.
compact::Options CompactSettings(const Options& options);

// The markers in the order the standard encoder writes them.
std::vector<compact::Marker> CompactMarkers(const Markers* markers);

// A picture's pixels as the compact encoder reads them, the whole picture or the part
// a region needs: the image's own rows where they are BGR already, else a converted
// copy held here. Lives no longer than the image.
struct CompactPicture {
  explicit CompactPicture(const QImage& image);
  CompactPicture(const QImage& image, compact::Rect part);
  CompactPicture(const CompactPicture&) = delete;
  CompactPicture& operator=(const CompactPicture&) = delete;
  compact::Pixels pixels;
  std::vector<uint8_t> held;
};

// The compact encoder's JPEG of the image, as Encode gives it.
std::vector<uint8_t> EncodeCompact(const QImage& image, const Options& options, Watch* watch);

// Called in a catch block around the compact encoder: rethrows its failures as the
// engine's (EJPEG), anything else (a cancel, memory running out) as it is. Every
// caller of the compact encoder maps its failures here.
[[noreturn]] void RethrowCompactFailure();

}  // namespace jpegcodec
