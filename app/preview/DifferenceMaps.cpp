// SPDX-License-Identifier: GPL-3.0-or-later
#include "DifferenceMaps.h"

#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <new>
#include <stdexcept>

#include "DiffMap.h"

// Makes each difference map once and keeps it: a public call builds a Key, and Make returns the
// kept map, makes a small one on the spot, or starts a job on a pool of one thread. The job's
// result returns as a queued call on this object's thread, which keeps it and emits Ready; the
// caller then asks again and gets it. Maps of a run in tiles go past Make and are coloured
// directly. The worker shares only its Job, held by both sides so that the cancel flag outlives
// whichever lets go first.
struct TDifferenceMaps::Job {
  Key key;
  std::atomic<bool> cancel{false};
};

namespace {
// The map, or the reason it could not be made; Cancelled passes through.
QImage Attempt(const std::function<QImage(const judge::Control&)>& make, const judge::Control& control,
               QString& reason) {
  try {
    return make(control);
  } catch (const judge::Cancelled&) {
    // Caught ahead of the general handlers, so a cancelled job is never kept as a failed map.
    throw;
  } catch (const std::bad_alloc&) {
    reason = QCoreApplication::translate("TCompareView", "メモリが足りません");
  } catch (const std::exception& e) {
    reason = QString::fromUtf8(e.what());
  }
  return {};
}
}  // namespace

// One map at a time: a new job waits until the cancelled one before it has stopped.
TDifferenceMaps::TDifferenceMaps() { pool_.setMaxThreadCount(1); }

TDifferenceMaps::~TDifferenceMaps() { Forget(); }

void TDifferenceMaps::Forget() {
  if (job_) job_->cancel = true;
  // A worker that has finished may have its result queued already; with job_ empty, that call sees
  // another job than its own and drops the result.
  job_.reset();
  // Nothing of the old pair may land after this; a cancelled map stops at its next row.
  pool_.waitForDone();
  key_ = {};
  made_ = false;
  raw_ = shown_ = lastButteraugli_ = tilesImage_ = QImage();
  lastResult_.reset();
  tilesResult_.reset();
  tilesColoured_ = 0;
  reason_.clear();
  shownAmplification_ = 0;
}

// A null raw map is kept too, as a failure with its reason, so the same pair is not tried again at
// each request. Clearing the coloured copy makes ErrorMap colour the new map.
void TDifferenceMaps::Keep(const Key& key, QImage raw, QString reason) {
  key_ = key;
  made_ = true;
  raw_ = std::move(raw);
  reason_ = std::move(reason);
  shown_ = QImage();
  shownAmplification_ = 0;
}

TDifferenceMaps::Map TDifferenceMaps::Make(const Key& key, int64_t pixels,
                                           std::function<QImage(const judge::Control&)> make) {
  using State = Map::State;
  if (made_ && key_ == key)
    return raw_.isNull() ? Map{State::Failed, {}, reason_} : Map{State::Ready, raw_, {}};
  // Already under way: the default Map is Pending, and repeated requests start no second job.
  if (job_ && job_->key == key) return {};
  if (job_) job_->cancel = true;
  job_.reset();

  // 1024 × 1024 pixels are exactly the limit and still made here; one row more goes to the worker.
  if (pixels <= kAtOnce) {
    QString reason;
    QImage raw = Attempt(make, {}, reason);
    Keep(key, raw, reason);
    // Goes one level deep only, as Keep has just stored this key and the first test answers.
    return Make(key, pixels, make);
  }
  auto job = std::make_shared<Job>();
  job->key = key;
  job_ = job;
  pool_.start([this, job, make = std::move(make)] {
    judge::Control control;
    control.cancel = &job->cancel;
    try {
      QString reason;
      QImage raw = Attempt(make, control, reason);
      // Queued to this object: dropped with it, and dropped here when a newer pair
      // took the job's place.
      QMetaObject::invokeMethod(
          this,
          [this, job, raw, reason] {
            if (job_ != job) return;
            job_.reset();
            Keep(job->key, raw, reason);
            emit Ready();
          },
          Qt::QueuedConnection);
    } catch (const judge::Cancelled&) {
    }
  });
  return {};
}

TDifferenceMaps::Map TDifferenceMaps::ErrorMap(const QImage& original, const QImage& distorted,
                                               int amplification) {
  // The amplification is left out of the key: changing it only swaps the colour table of the kept
  // map and compares no pixels again.
  const Key key{'E', original.cacheKey(), distorted.cacheKey(), nullptr};
  Map map = Make(key, int64_t(original.width()) * original.height(),
                 [original, distorted](const judge::Control& control) {
                   return judge::ErrorMap(original, distorted, control);
                 });
  if (map.state != Map::State::Ready) return map;
  if (shownAmplification_ != amplification) {
    shown_ = raw_;
    shown_.setColorTable(judge::ErrorPalette(amplification));
    shownAmplification_ = amplification;
  }
  map.image = shown_;
  return map;
}

namespace {
// Whether next is last with more tiles done: every distance last has is in next.
bool Continues(const judge::ButteraugliResult& last, const judge::ButteraugliResult& next) {
  if (last.width != next.width || last.height != next.height || last.map.size() != next.map.size())
    return false;
  // A distance of 0 counts as not yet computed. From {0, 1.5} to {0.7, 1.5} is the same run going
  // on; {0.7, 1.4} is another.
  for (size_t i = 0; i < last.map.size(); ++i)
    if (last.map[i] != 0 && last.map[i] != next.map[i]) return false;
  return true;
}
}  // namespace

TDifferenceMaps::Map TDifferenceMaps::ButteraugliMap(
    const std::shared_ptr<const judge::ButteraugliResult>& result) {
  if (!result) return {Map::State::Failed, {}, {}};
  // The key holds the result itself, so its address cannot be reused by a later result and match
  // by mistake.
  const Key key{'B', 0, 0, result};
  Map map = Make(key, int64_t(result->width) * result->height, [result](const judge::Control& control) {
    return judge::ButteraugliMap(result->map, result->width, result->height, control);
  });
  // A run in tiles brings a new result a tile: while it is coloured, the last map of
  // the same run stays in view.
  if (map.state == Map::State::Ready) {
    lastButteraugli_ = map.image;
    lastResult_ = result;
  } else if (map.state == Map::State::Pending && lastResult_ && Continues(*lastResult_, *result)) {
    map.image = lastButteraugli_;
  }
  return map;
}

TDifferenceMaps::Map TDifferenceMaps::ButteraugliTiles(
    const std::shared_ptr<const judge::ButteraugliResult>& result, const std::vector<QRect>& done) {
  if (!result) return {Map::State::Failed, {}, {}};
  // The same result with a longer list only adds tiles. Another result, or a shorter list, starts
  // again from an empty map.
  if (result != tilesResult_ || done.size() < tilesColoured_) {
    tilesImage_ = QImage(result->width, result->height, QImage::Format_Indexed8);
    // An empty picture gives a null image too, so only a null one of real size means that memory
    // ran out.
    if (tilesImage_.isNull() && result->width > 0 && result->height > 0)
      return {Map::State::Failed, {}, QCoreApplication::translate("TCompareView", "メモリが足りません")};
    tilesImage_.setColorTable(judge::ButteraugliPalette());
    tilesImage_.fill(0);
    tilesResult_ = result;
    tilesColoured_ = 0;
  }
  const QRect whole(0, 0, result->width, result->height);
  for (; tilesColoured_ < done.size(); ++tilesColoured_) {
    // Clipped to the picture, as the copies below do no bounds checks of their own.
    const QRect rect = done[tilesColoured_] & whole;
    if (rect.isEmpty()) continue;
    std::vector<float> part(size_t(rect.width()) * rect.height());
    // Takes the tile's rows out of the whole map. In a map 100 wide, row 3 of a tile at (10, 20)
    // starts at 23 * 100 + 10 = 2310.
    for (int y = 0; y < rect.height(); ++y)
      std::copy_n(result->map.begin() + size_t(rect.y() + y) * result->width + rect.x(), rect.width(),
                  part.begin() + size_t(y) * rect.width());
    const QImage coloured = judge::ButteraugliMap(part, rect.width(), rect.height());
    // Copies one byte a pixel, so the coloured tile must be an indexed image like the target.
    // scanLine detaches, so maps handed out earlier keep their pixels.
    for (int y = 0; y < rect.height(); ++y)
      std::copy_n(coloured.constScanLine(y), rect.width(), tilesImage_.scanLine(rect.y() + y) + rect.x());
  }
  // When the run ends, its whole map is coloured on a worker; this one stays in view.
  lastButteraugli_ = tilesImage_;
  lastResult_ = result;
  return {Map::State::Ready, tilesImage_, {}};
}
