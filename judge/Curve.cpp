// SPDX-License-Identifier: GPL-3.0-or-later
#include "Curve.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <thread>

#include "JpegPrepared.h"
#include "Parallel.h"
#include "Work.h"

namespace judge {

std::vector<int> CurveSizeOrder() {
  std::vector<int> order = {1};
  for (int q = 5; q <= 100; q += 5) order.push_back(q);
  for (int q = 2; q <= 100; ++q)
    if (q % 5 != 0) order.push_back(q);
  return order;
}

int NextScoreQuality(const std::vector<bool>& taken, int focus) {
  // Each quality belongs to the first group it fits; lower groups go first.
  auto group = [focus](int q) {
    if (std::abs(q - focus) <= 2) return 0;
    if (q % 10 == 0) return 1;
    if (q % 5 == 0) return 2;
    return 3;
  };
  int best = 0;
  for (int q = 1; q <= 100; ++q) {
    if (taken[q]) continue;
    // Ties in distance go to the higher quality, the likelier choice.
    if (best == 0 || group(q) < group(best) ||
        (group(q) == group(best) && std::abs(q - focus) <= std::abs(best - focus)))
      best = q;
  }
  return best;
}

namespace {

// The shared state of one curve's workers.
class CurveJobs {
 public:
  CurveJobs(const QImage& picture, const jpegcodec::Prepared& prepared, bool wholeEncodes,
            const CurveSettings& settings, const Control& control, const CurveListener& listener)
      : picture_(picture),
        prepared_(prepared),
        settings_(settings),
        control_(control),
        listener_(listener),
        order_(CurveSizeOrder()),
        points_(101),
        kept_(101),
        taken_(101, false),
        scoring_(static_cast<bool>(settings.metric)),
        keep_(scoring_ && wholeEncodes) {
    for (int q = 1; q <= 100; ++q) points_[q].quality = q;
    total_ = 100 + (scoring_ ? 100 : 0);
  }

  void Work() {
    try {
      for (;;) {
        if (stop_) return;
        control_.ThrowIfCancelled();
        int quality = 0;
        bool size = false;
        {
          const std::lock_guard<std::mutex> lock(lock_);
          if (nextSize_ < order_.size()) {
            quality = order_[nextSize_++];
            size = true;
          } else if (scoring_) {
            quality = NextScoreQuality(taken_, settings_.focus ? settings_.focus->load() : 90);
            if (quality != 0) taken_[quality] = true;
          }
        }
        if (quality == 0) return;
        if (size)
          Measure(quality);
        else
          Score(quality);
      }
    } catch (...) {
      const std::lock_guard<std::mutex> lock(lock_);
      if (!error_) error_ = std::current_exception();
      stop_ = true;
    }
  }

  std::vector<CurvePoint> Result() {
    if (error_) std::rethrow_exception(error_);
    return points_;
  }

 private:
  void Measure(int quality) {
    if (!keep_) {
      Publish(quality, prepared_.Size(quality), nullptr);
      return;
    }
    // Each size is a whole encode: keep its bytes for the score, within a bound.
    std::vector<uint8_t> jpeg = prepared_.Encode(quality);
    const int64_t bytes = static_cast<int64_t>(jpeg.size());
    {
      const std::lock_guard<std::mutex> lock(lock_);
      if (scoring_ && keptBytes_ + jpeg.size() <= kMaxKeptBytes) {
        keptBytes_ += jpeg.size();
        kept_[quality] = std::move(jpeg);
      }
    }
    Publish(quality, bytes, nullptr);
  }

  void Score(int quality) {
    std::vector<uint8_t> jpeg;
    {
      const std::lock_guard<std::mutex> lock(lock_);
      jpeg.swap(kept_[quality]);
    }
    if (jpeg.empty()) jpeg = prepared_.Encode(quality);
    const QImage decoded = jpegcodec::Decode(jpeg.data(), jpeg.size());
    Control one = control_;  // the curve's own workers share the cores
    one.progress = nullptr;
    one.threads = 1;
    double score = 0;
    try {
      score = settings_.metric(picture_, decoded, one);
    } catch (const Cancelled&) {
      throw;
    } catch (const std::exception& e) {
      StopScoring(e.what());
      return;
    }
    Publish(quality, static_cast<int64_t>(jpeg.size()), &score);
  }

  void StopScoring(const std::string& message) {
    {
      const std::lock_guard<std::mutex> lock(lock_);
      if (!scoring_) return;
      scoring_ = false;
      total_ = 100;
      kept_.assign(kept_.size(), {});
    }
    if (listener_.scoreFailed) listener_.scoreFailed(message);
  }

  // A size alone leaves the score as it is: the last sizes may still be coded
  // while the first scores come in, for the same qualities. The listener hears the
  // points in the order they were made, so a late size never undoes a score.
  void Publish(int quality, int64_t bytes, const double* score) {
    const std::lock_guard<std::mutex> order(publishing_);
    CurvePoint point;
    int done = 0, total = 0;
    {
      const std::lock_guard<std::mutex> lock(lock_);
      points_[quality].bytes = bytes;
      if (score) points_[quality].score = *score;
      point = points_[quality];
      done = ++done_;
      total = total_;
    }
    if (listener_.point) listener_.point(point);
    control_.Report(std::min(1.0, double(done) / total));
  }

  const QImage& picture_;
  const jpegcodec::Prepared& prepared_;
  const CurveSettings& settings_;
  const Control& control_;
  const CurveListener& listener_;
  const std::vector<int> order_;

  // The JPEGs kept from the sizes for the scores, at most this many bytes in all.
  static constexpr size_t kMaxKeptBytes = size_t(256) << 20;

  std::mutex lock_;
  std::mutex publishing_;  // taken before lock_
  std::vector<CurvePoint> points_;
  std::vector<std::vector<uint8_t>> kept_;
  size_t keptBytes_ = 0;
  std::vector<bool> taken_;
  size_t nextSize_ = 0;
  bool scoring_;
  const bool keep_;
  int done_ = 0, total_ = 0;
  std::atomic<bool> stop_{false};
  std::exception_ptr error_;
};

}  // namespace

std::vector<CurvePoint> ComputeCurve(const QImage& picture, const jpegcodec::Options& options,
                                     const CurveSettings& settings, const Control& control,
                                     const CurveListener& listener) {
  control.ThrowIfCancelled();
  const int threads = ThreadCount(control);
  const jpegcodec::Prepared prepared(picture, options, threads, [&control] { control.ThrowIfCancelled(); });
  CurveJobs jobs(picture, prepared, !jpegcodec::PromisesFor(options).prepared, settings, control, listener);
  work::Pool::Shared().Crew(threads, [&jobs](int, int) { jobs.Work(); });
  return jobs.Result();
}

}  // namespace judge
