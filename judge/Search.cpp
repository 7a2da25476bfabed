// SPDX-License-Identifier: GPL-3.0-or-later
#include "Search.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <map>
#include <mutex>
#include <thread>

#include "JpegPrepared.h"
#include "Parallel.h"
#include "Work.h"

namespace judge {

namespace {

// Runs one evaluation per quality, on as many threads of the shared pool as there are
// qualities or, when given, lanes; rethrows the first failure.
template <class Result, class Run>
std::vector<Result> RunBatch(const std::vector<int>& qualities, const Run& run, int lanes = 0) {
  std::vector<Result> results(qualities.size());
  std::vector<std::exception_ptr> errors(qualities.size());
  auto one = [&](size_t i) {
    try {
      results[i] = run(qualities[i]);
    } catch (...) {
      errors[i] = std::current_exception();
    }
  };
  const int count = static_cast<int>(qualities.size());
  work::Pool::Shared().Run(count, [&](int i) { one(size_t(i)); }, nullptr, {}, lanes > 0 ? lanes : count);
  for (const std::exception_ptr& error : errors)
    if (error) std::rethrow_exception(error);
  return results;
}

// Up to `count` qualities spread evenly strictly between lo and hi.
std::vector<int> Spread(int lo, int hi, int count) {
  std::vector<int> points;
  for (int i = 1; i <= count; ++i) {
    const int q = lo + (hi - lo) * i / (count + 1);
    if (q > lo && q < hi && (points.empty() || q > points.back())) points.push_back(q);
  }
  return points;
}

// A rough share of the work done, for the progress bar: the evaluations made
// against those a bisection of the open range still needs.
double Share(int done, int lo, int hi, int threads) {
  const double left = std::ceil(std::log2(std::max(2, hi - lo)) / std::log2(threads + 1.0)) * threads + 2;
  return done / (done + left);
}

struct Sized {
  int quality = 0;
  int64_t bytes = -1;
  bool fits = false;
  bool ruledOut = false;  // the floor rules out this quality and every higher one
};

class PreparedSizes : public SizeSource {
 public:
  explicit PreparedSizes(const jpegcodec::Prepared& prepared) : prepared_(prepared) {}
  int64_t Size(int quality) override { return prepared_.Size(quality); }
  int64_t SizeWithin(int quality, int64_t limit) override { return prepared_.SizeWithin(quality, limit); }
  int64_t SizeFloor(int quality) override { return prepared_.SizeFloor(quality); }
  int64_t Estimate(int quality) override { return prepared_.SizeEstimate(quality); }
  int ThreadsPerSize() override { return prepared_.SizeThreads(); }

 private:
  const jpegcodec::Prepared& prepared_;
};

}  // namespace

SearchResult HighestQualityWithin(SizeSource& sizes, int64_t maxBytes, const Control& control) {
  // Qualities sized at once, each on its share of the threads.
  const int threads = std::max(1, ThreadCount(control) / std::max(1, sizes.ThreadsPerSize()));
  // Sizes by quality, exact within the budget (beyond it perhaps a bound), and guesses.
  std::map<int, int64_t> exact, guesses;
  int evaluations = 0;

  // Every quality from here up is larger than the budget: a floor said so.
  int ruledFrom = 101;
  // Sizes the qualities; those from index `spare` on are above the bracket, sized
  // early by threads the bisection leaves idle: a floor may rule them out first.
  auto run = [&](const std::vector<int>& qualities, size_t spare) {
    const std::vector<Sized> batch = RunBatch<Sized>(qualities, [&](int quality) {
      control.ThrowIfCancelled();
      Sized s;
      s.quality = quality;
      const auto at = size_t(std::find(qualities.begin(), qualities.end(), quality) - qualities.begin());
      if (at >= spare && sizes.SizeFloor(quality) > maxBytes) {
        s.ruledOut = true;
        return s;
      }
      // Only the answer's size must be exact; a quality that does not fit need only
      // be shown not to.
      s.bytes = sizes.SizeWithin(quality, maxBytes);
      s.fits = s.bytes <= maxBytes;
      return s;
    }, threads);
    for (const Sized& s : batch) {
      if (s.ruledOut) {
        ruledFrom = std::min(ruledFrom, s.quality);
        continue;
      }
      ++evaluations;
      if (s.bytes >= 0) exact[s.quality] = s.bytes;
    }
    return batch;
  };
  auto guess = [&](int quality) {
    control.ThrowIfCancelled();
    auto known = guesses.find(quality);
    if (known == guesses.end()) known = guesses.emplace(quality, sizes.Estimate(quality)).first;
    return double(known->second);
  };

  // A bisection as if sizes grew with quality, on a bracket known exactly: fit fits
  // (0: none found yet), miss does not (101: beyond the range). Rounds alternate
  // between probing where the estimates (scaled by the last exact size) put the
  // answer, and plain bisection, which bounds the rounds whatever the estimates. The
  // first two rounds are guided: an estimate a little off puts both of the first
  // probes on one side of the answer, and the scaled one then lands on it.
  int fit = 0, miss = 101;
  double scale = 1.0;
  int round = 0;
  while (miss - fit > 1) {
    const bool guided = round < 2 || round % 2 == 0;
    ++round;
    std::vector<int> probes;
    if (guided) {
      int lo = fit, hi = miss;
      while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        if (guess(mid) * scale <= double(maxBytes))
          lo = mid;
        else
          hi = mid;
      }
      for (int q : {lo, lo + 1})
        if (q > fit && q < miss) probes.push_back(q);
    } else {
      probes = Spread(fit, miss, threads);
    }
    // Every quality above a miss is sized in the end (below, unless a floor rules it
    // out): threads the probes leave idle start on the lowest of them now.
    const size_t spare = probes.size();
    for (int q = miss + 1; q < ruledFrom && int(probes.size()) < threads; ++q)
      if (!exact.count(q)) probes.push_back(q);
    const std::vector<Sized> batch = run(probes, spare);
    for (size_t i = 0; i < spare; ++i) {
      const Sized& s = batch[i];
      if (s.fits) fit = std::max(fit, s.quality);
      // An exact size scales the estimates; beyond the budget a size may be a bound
      // just above it, so it only ever raises them.
      if (s.bytes > 0 && guesses.count(s.quality)) {
        const double ratio = double(s.bytes) / double(guesses[s.quality]);
        scale = s.fits ? ratio : std::max(scale, ratio);
      }
    }
    for (size_t i = 0; i < spare; ++i)
      if (exact.count(probes[i]) && exact[probes[i]] > maxBytes && probes[i] > fit)
        miss = std::min(miss, probes[i]);
    control.Report(Share(evaluations, fit, miss, threads));
  }

  // Then every quality above the answer, unless a floor has ruled it out. They are
  // handed out one at a time, lowest first, so that no thread waits for a slower
  // one's quality before it takes the next (sizes above the budget vary a lot in
  // cost).
  int best = fit;
  std::vector<int> open;
  for (int q = fit + 1; q < ruledFrom; ++q) {
    const auto known = exact.find(q);
    if (known == exact.end())
      open.push_back(q);
    else if (known->second <= maxBytes)
      best = q;
  }
  std::atomic<int> ruled{ruledFrom};
  std::vector<Sized> sized(open.size());
  std::vector<std::exception_ptr> errors(open.size());
  std::mutex reporting;
  int finished = 0;
  auto one = [&](int i) {
    const int quality = open[size_t(i)];
    if (quality >= ruled.load()) return;
    try {
      control.ThrowIfCancelled();
      Sized& s = sized[size_t(i)];
      s.quality = quality;
      if (sizes.SizeFloor(quality) > maxBytes) {
        s.ruledOut = true;
        for (int from = ruled.load(); quality < from && !ruled.compare_exchange_weak(from, quality);) {
        }
      } else {
        s.bytes = sizes.SizeWithin(quality, maxBytes);
        s.fits = s.bytes <= maxBytes;
      }
    } catch (...) {
      errors[size_t(i)] = std::current_exception();
    }
    std::lock_guard<std::mutex> lock(reporting);
    ++finished;
    control.Report(Share(evaluations + finished, std::min(open[0] + finished, 100), ruled.load(), threads));
  };
  work::Pool::Shared().Run(int(open.size()), one, control.cancel, {}, threads);
  control.ThrowIfCancelled();
  for (const std::exception_ptr& error : errors)
    if (error) std::rethrow_exception(error);
  for (const Sized& s : sized) {
    if (s.quality == 0) continue;  // never taken: a floor ruled it out from below
    ++evaluations;
    if (s.bytes >= 0) exact[s.quality] = s.bytes;
    if (s.fits) best = std::max(best, s.quality);
  }

  SearchResult result;
  result.evaluations = evaluations;
  if (best != 0) {
    result.quality = best;
    result.bytes = exact[best];
  }
  return result;
}

SearchResult HighestQualityWithin(const QImage& picture, const jpegcodec::Options& options, int64_t maxBytes,
                                  const Control& control) {
  const jpegcodec::Prepared prepared(picture, options, ThreadCount(control), [&control] { control.ThrowIfCancelled(); });
  PreparedSizes sizes(prepared);
  return HighestQualityWithin(sizes, maxBytes, control);
}

SearchResult LowestQualityScoring(const QualityScore& score, double minScore, const Control& control) {
  const int threads = ThreadCount(control);
  std::map<int, double> known;
  int evaluations = 0;
  auto run = [&](const std::vector<int>& qualities) {
    // The cores are shared among the batch.
    Control each = control;
    each.threads = std::max(1, threads / std::max<int>(1, int(qualities.size())));
    each.progress = nullptr;
    const std::vector<double> values = RunBatch<double>(qualities, [&](int quality) {
      control.ThrowIfCancelled();
      return score(quality, each);
    });
    for (size_t i = 0; i < qualities.size(); ++i) known[qualities[i]] = values[i];
    evaluations += int(qualities.size());
  };
  auto meets = [&](int quality) { return known.count(quality) && known[quality] >= minScore; };

  // Bisection as if scores rose with quality: lo falls short (0: below the range),
  // hi reaches the target (101: none found yet).
  int lo = 0, hi = 101;
  while (hi - lo > 1) {
    const std::vector<int> points = Spread(lo, hi, threads);
    run(points);
    for (int q : points)
      if (meets(q)) hi = std::min(hi, q);
    for (int q : points)
      if (!meets(q) && q < hi) lo = std::max(lo, q);
    control.Report(Share(evaluations, lo, hi, threads));
  }

  // The guard: the qualities just below the answer must all fall short.
  int answer = hi;
  for (;;) {
    std::vector<int> missing;
    for (int q = answer - 1; q >= std::max(1, answer - kScoreGuard); --q)
      if (!known.count(q)) missing.push_back(q);
    if (!missing.empty()) run(missing);
    int lowest = answer;
    for (int q = answer - 1; q >= std::max(1, answer - kScoreGuard); --q)
      if (meets(q)) lowest = q;
    if (lowest == answer) break;
    answer = lowest;
  }

  SearchResult result;
  result.evaluations = evaluations;
  if (answer <= 100) {
    result.quality = answer;
    result.score = known[answer];
  }
  return result;
}

SearchResult LowestQualityScoring(const QImage& picture, const jpegcodec::Options& options, const Metric& metric,
                                  double minScore, const Control& control) {
  const jpegcodec::Prepared prepared(picture, options, ThreadCount(control), [&control] { control.ThrowIfCancelled(); });
  return LowestQualityScoring(
      [&](int quality, const Control& each) {
        const std::vector<uint8_t> jpeg = prepared.Encode(quality);
        return metric(picture, jpegcodec::Decode(jpeg.data(), jpeg.size()), each);
      },
      minScore, control);
}

}  // namespace judge
