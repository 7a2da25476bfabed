// SPDX-License-Identifier: GPL-3.0-or-later
#include "Encoder.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "BatchChoices.h"
#include "Bitmap.h"
#include "ColourSpace.h"
#include "Jpeg.h"
#include "Scores.h"
#include "SourceMetadata.h"
#include "Work.h"

namespace batch {

std::vector<uint8_t> EncodeAsTheWindow(const QImage& picture, const jpegcodec::Options& options,
                                       jpegcodec::Watch* watch) {
  TJPEGImage encoder;
  encoder.Assign(TBitmap(picture));
  encoder.SetOptions(options);
  return encoder.Data(watch);
}

std::shared_ptr<const jpegcodec::Markers> MarkersFor(const std::string& path, bool keep,
                                                     const std::shared_ptr<const colour::ColourSpace>& colour) {
  // One file at a time: libexiv2's XMP parser keeps state of its own.
  static std::mutex turn;
  const std::lock_guard<std::mutex> lock(turn);
  return metadata::WithColourProfile(metadata::MarkersForFile(path, keep),
                                     colour ? colour->ProfileToWrite(keep) : std::vector<uint8_t>())
      .markers;
}

Scored Score(const QImage& picture, const std::vector<uint8_t>& jpeg,
             const std::shared_ptr<const colour::ColourSpace>& colour, const std::atomic<bool>* cancel,
             formats::Kind kind) {
  judge::Control control;
  control.threads = 1;
  control.colour = colour;
  control.cancel = cancel;
  const QImage decoded = kind == formats::Kind::Jpeg ? jpegcodec::Decode(jpeg.data(), jpeg.size())
                                                    : formats::FormatOf(kind).Decode(jpeg.data(), jpeg.size()).picture;
  Scored scored;
  scored.ssimulacra2 = judge::Ssimulacra2(picture, decoded, control);
  scored.butteraugli = judge::Butteraugli(picture, decoded, control).max;
  scored.psnr = judge::Psnr(picture, decoded, control);
  return scored;
}

int Workers(int jobs) {
  if (jobs > 0) return jobs;
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : static_cast<int>(std::min<unsigned>(cores, kMaxJobs));
}

void ForEachIndex(size_t count, int threads, const std::function<void(size_t index, int thread)>& body,
                  const std::atomic<bool>* cancel, work::Pool* pool) {
  std::atomic<size_t> next{0};
  const auto more = [cancel] { return !cancel || !cancel->load(std::memory_order_relaxed); };
  // Without a pool, a crew of its own: -j asks for that many workers whatever the
  // cores; fewer run when the system will not start more. The first exception stops
  // the crew and is thrown again once all have ended.
  std::unique_ptr<work::Pool> own;
  if (!pool) {
    own = std::make_unique<work::Pool>(std::max(1, threads) - 1);
    pool = own.get();
  }
  pool->Crew(std::max(1, threads), [&](int thread, int) {
    try {
      for (size_t i; more() && (i = next.fetch_add(1)) < count;) body(i, thread);
    } catch (...) {
      next.store(count);
      throw;
    }
  });
}

}  // namespace batch
