// SPDX-License-Identifier: GPL-3.0-or-later
// The compact encoder behind the engine's seam: its settings, markers and pixels from
// the engine's, its failures as the engine's.
#include "CompactSettings.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include "BgrRows.h"
#include "JpegPreparedImpl.h"
#include "Prepared.h"
#include "Exceptions.h"
#include "LibJpeg.h"
#include "Work.h"

namespace jpegcodec {

compact::Options CompactSettings(const Options& options) {
  compact::Options settings;
  settings.quality = std::clamp(options.quality, 1, 100);
  settings.chromaOffset = ChromaQuality(options) - settings.quality;
  settings.subsampling = options.subsampling == Subsampling::S444   ? compact::Subsampling::S444
                         : options.subsampling == Subsampling::S422 ? compact::Subsampling::S422
                                                                    : compact::Subsampling::S420;
  settings.progressive = options.progressive;
  // The encoder's threads are the shared pool's, so that it shares the cores with the
  // rest of the program's work instead of taking them all again.
  settings.crew = [](int threads, const std::function<void(int)>& body) {
    work::Pool::Shared().Crew(threads, [&body](int worker, int) { body(worker); });
  };
  return settings;
}

// The markers in the order the standard encoder writes them, the profile split into
// numbered APP2 parts as jpeg_write_icc_profile splits it.
std::vector<compact::Marker> CompactMarkers(const Markers* markers) {
  std::vector<compact::Marker> out;
  if (!markers) return out;
  if (MarkerFits(markers->exif, kMaxMarkerPayload)) out.push_back({JPEG_APP0 + 1, markers->exif});
  if (MarkerFits(markers->icc, kMaxIccProfile)) {
    static const char kSignature[] = "ICC_PROFILE";  // with its NUL: 12 bytes
    constexpr size_t kPart = 65519;
    const size_t parts = (markers->icc.size() + kPart - 1) / kPart;
    for (size_t i = 0; i < parts; ++i) {
      compact::Marker marker{JPEG_APP0 + 2, {}};
      marker.payload.assign(kSignature, kSignature + sizeof kSignature);
      marker.payload.push_back(static_cast<uint8_t>(i + 1));
      marker.payload.push_back(static_cast<uint8_t>(parts));
      const auto from = markers->icc.begin() + static_cast<ptrdiff_t>(i * kPart);
      const auto to = markers->icc.begin() + static_cast<ptrdiff_t>(std::min(markers->icc.size(), (i + 1) * kPart));
      marker.payload.insert(marker.payload.end(), from, to);
      out.push_back(std::move(marker));
    }
  }
  if (MarkerFits(markers->xmp, kMaxMarkerPayload)) out.push_back({JPEG_APP0 + 1, markers->xmp});
  return out;
}

CompactPicture::CompactPicture(const QImage& image) : CompactPicture(image, {0, 0, image.width(), image.height()}) {}

CompactPicture::CompactPicture(const QImage& image, compact::Rect part) {
  const BgrRows rows(image);
  pixels.format = compact::PixelFormat::BGR;
  pixels.width = image.width();
  pixels.height = image.height();
  // The whole picture holds all of it (0: to its edges).
  const bool whole = part.x == 0 && part.y == 0 && part.width == image.width() && part.height == image.height();
  pixels.left = part.x;
  pixels.top = part.y;
  pixels.heldWidth = whole ? 0 : part.width;
  pixels.heldHeight = whole ? 0 : part.height;
  if (rows.Translates()) {
    const size_t stride = static_cast<size_t>(part.width) * 3;
    held.resize(stride * static_cast<size_t>(part.height));
    // Rows as wide as the picture are translated in place, others through a scratch row.
    std::vector<uint8_t> scratch(part.width == image.width() ? 0 : static_cast<size_t>(image.width()) * 3);
    for (int y = 0; y < part.height; ++y) {
      uint8_t* row = held.data() + stride * static_cast<size_t>(y);
      const uint8_t* from = rows.Row(part.y + y, scratch.empty() ? row : scratch.data()) + 3 * part.x;
      if (from != row) std::memcpy(row, from, stride);
    }
    pixels.data = held.data();
    pixels.stride = static_cast<ptrdiff_t>(stride);
  } else {
    pixels.data = image.constScanLine(part.y) + 3 * part.x;
    pixels.stride = image.bytesPerLine();
  }
}

void RethrowCompactFailure() {
  try {
    throw;
  } catch (const std::invalid_argument&) {
    throw EJPEG(JERR_BAD_LENGTH);  // in practice, a marker beyond its limit
  } catch (const std::runtime_error&) {
    throw EJPEG(JERR_FILE_WRITE);
  }
}

std::vector<uint8_t> EncodeCompact(const QImage& image, const Options& options, Watch* watch) {
  // The same limit the standard encoder meets in libjpeg.
  if (image.width() > JPEG_MAX_DIMENSION || image.height() > JPEG_MAX_DIMENSION) throw EJPEG(JERR_IMAGE_TOO_BIG);
  const CompactPicture picture(image);
  compact::Options settings = CompactSettings(options);
  settings.markers = CompactMarkers(options.markers.get());
  std::optional<std::vector<uint8_t>> bytes;
  try {
    bytes = compact::Encode(picture.pixels, settings, watch ? &watch->cancel : nullptr);
  } catch (...) {
    RethrowCompactFailure();
  }
  if (!bytes) throw Cancelled{};
  if (watch) watch->rows.fetch_add(image.height(), std::memory_order_relaxed);
  return std::move(*bytes);
}

namespace {

// Runs a call into the compact encoder, its failures as the engine's.
template <class Call>
auto Mapped(const Call& call) -> decltype(call()) {
  try {
    return call();
  } catch (...) {
    RethrowCompactFailure();
  }
}

// The compact encoder's own analysis of the picture, quantised and written whole at
// each quality.
class CompactPrepared : public PreparedEngine {
 public:
  CompactPrepared(std::unique_ptr<compact::Prepared> prepared, int threads)
      : prepared_(std::move(prepared)), threads_(std::max(1, threads)) {}

  int64_t Size(int quality) const override {
    return Mapped([&] { return prepared_->Size(quality); });
  }
  std::vector<uint8_t> Encode(int quality) const override {
    return Mapped([&] { return prepared_->Encode(quality); });
  }
  int64_t SizeWithin(int quality, int64_t limit) const override {
    return Mapped([&] { return prepared_->Size(quality, limit, threads_); });
  }
  int SizeThreads() const override { return threads_; }
  std::optional<int64_t> Estimate(int quality) const override {
    return Mapped([&] { return prepared_->Estimate(quality, threads_); });
  }

 private:
  const std::unique_ptr<compact::Prepared> prepared_;
  const int threads_;
};

}  // namespace

std::unique_ptr<PreparedEngine> PrepareCompact(const QImage& image, const Options& options, int threads,
                                               const std::function<void()>& checkpoint, size_t maxBytes) {
  compact::Options settings = CompactSettings(options);
  // The offset as asked, not as one quality clamps it: the encoder clamps the chroma
  // quality itself at each quality.
  settings.chromaOffset = std::clamp(options.chromaOffset, kMinChromaOffset, kMaxChromaOffset);
  settings.markers = CompactMarkers(options.markers.get());
  settings.threads = threads;
  if (compact::Prepared::Bytes(image.width(), image.height(), compact::PixelFormat::BGR, settings) > maxBytes)
    return nullptr;
  const CompactPicture picture(image);
  return Mapped([&] {
    return std::make_unique<CompactPrepared>(std::make_unique<compact::Prepared>(picture.pixels, settings, checkpoint),
                                             threads);
  });
}

}  // namespace jpegcodec
