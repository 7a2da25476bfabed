// SPDX-License-Identifier: GPL-3.0-or-later
// The window's encoder and scores, as encode and curve use them.
#pragma once

#include <QImage>
#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Format.h"
#include "JpegCodec.h"

namespace colour {
class ColourSpace;
}
namespace work {
class Pool;
}

namespace batch {

// The JPEG the window saves for this picture and these options; a watched encode
// throws jpegcodec::Cancelled once the watch is cancelled.
std::vector<uint8_t> EncodeAsTheWindow(const QImage& picture, const jpegcodec::Options& options,
                                       jpegcodec::Watch* watch = nullptr);

// The markers the window writes for the file: with keep, its EXIF, ICC profile and
// XMP; without, only an orientation and a colour profile that change the look. The
// picture's colour space (null: sRGB) travels as a profile where the file gives none.
std::shared_ptr<const jpegcodec::Markers> MarkersFor(const std::string& path, bool keep,
                                                     const std::shared_ptr<const colour::ColourSpace>& colour);

struct Scored {
  double ssimulacra2 = std::numeric_limits<double>::quiet_NaN();
  double butteraugli = std::numeric_limits<double>::quiet_NaN();  // its maximum
  double psnr = std::numeric_limits<double>::quiet_NaN();
};

// The scores of the JPEG (or the file of another kind) against the picture it was
// made from, on one thread: the callers keep every core busy with several of these.
// colour: the picture's colour space, which the file carries too (null: sRGB).
// Throws judge::Cancelled once *cancel is set.
Scored Score(const QImage& picture, const std::vector<uint8_t>& jpeg,
             const std::shared_ptr<const colour::ColourSpace>& colour = nullptr,
             const std::atomic<bool>* cancel = nullptr, formats::Kind kind = formats::Kind::Jpeg);

// The workers -j asks for; one per core for 0.
int Workers(int jobs);

// Runs body(0 .. count - 1) on up to `threads` threads, a crew of its own or one drawn
// from pool; the first exception a body throws stops the rest and leaves this
// function. No body starts once *cancel is set.
void ForEachIndex(size_t count, int threads, const std::function<void(size_t index, int thread)>& body,
                  const std::atomic<bool>* cancel = nullptr, work::Pool* pool = nullptr);

}  // namespace batch
