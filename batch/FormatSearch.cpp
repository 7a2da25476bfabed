// SPDX-License-Identifier: GPL-3.0-or-later
#include "FormatSearch.h"

#include <algorithm>
#include <map>
#include <string>

#include "Batch.h"
#include "Report.h"
#include "Scores.h"

namespace batch {

namespace {
// Each quality encoded once however often the search asks.
class Files {
 public:
  explicit Files(const EncodeAt& encode) : encode_(encode) {}
  const std::vector<uint8_t>& At(int quality) {
    auto found = files_.find(quality);
    if (found == files_.end()) found = files_.emplace(quality, encode_(quality)).first;
    return found->second;
  }

 private:
  const EncodeAt& encode_;
  std::map<int, std::vector<uint8_t>> files_;
};

// The boundary between qualities that pass and those that do not, for a test that
// mostly turns once: bisection over lo (passes, 0 standing for "none") and hi (fails,
// 101 standing for "none"). low: whether low qualities are the passing side.
int Bisect(const std::function<bool(int)>& passes, bool low) {
  int lo = 0, hi = 101;
  while (hi - lo > 1) {
    const int mid = (lo + hi) / 2;
    if (passes(mid) == low)
      lo = mid;
    else
      hi = mid;
  }
  return low ? lo : hi;
}
}  // namespace

FormatPick HighestWithin(const EncodeAt& encode, int64_t maxBytes) {
  Files files(encode);
  const auto fits = [&](int q) { return static_cast<int64_t>(files.At(q).size()) <= maxBytes; };
  FormatPick pick;
  const int found = Bisect(fits, true);
  if (found > 0) pick.quality = found;
  // A size that dips again just above the turn: the highest that fits wins.
  for (int q = found + 1; q <= std::min(100, found + 1 + kLookAbove); ++q)
    if (fits(q)) pick.quality = q;
  if (pick.Found()) pick.bytes = files.At(pick.quality);
  return pick;
}

FormatPick SmallestScoring(const EncodeAt& encode, const std::function<double(const std::vector<uint8_t>&)>& score,
                           double minScore) {
  Files files(encode);
  std::map<int, double> scores;
  const auto reaches = [&](int q) {
    auto found = scores.find(q);
    if (found == scores.end()) found = scores.emplace(q, score(files.At(q))).first;
    return found->second >= minScore;
  };
  FormatPick pick;
  const int found = Bisect(reaches, false);
  // Above the turn a file may still be smaller: of those that reach the score, the
  // smallest wins, the lower quality on a tie.
  for (int q = found; q <= std::min(100, found + kLookAbove); ++q) {
    if (!reaches(q)) continue;
    if (!pick.Found() || files.At(q).size() < pick.bytes.size()) {
      pick.quality = q;
      pick.bytes = files.At(q);
    }
  }
  return pick;
}

bool EncodeBatch::ChooseInFormat(const QImage& picture, const std::shared_ptr<const colour::ColourSpace>& colour,
                                 jpegcodec::Options& options, std::vector<uint8_t>& bytes, int slot, Why& error) const {
  formats::Options asked = choices_.fileFormat;
  asked.markers = options.markers;
  const formats::Format& format = formats::FormatOf(asked.kind);
  const EncodeAt encode = [&](int quality) {
    if (stop_[slot].load()) throw Left();
    formats::Options each = asked;
    each.quality = quality;
    return format.Encode(picture, each);
  };
  // A refusal is the same at every quality: said once, before any search.
  asked.quality = options.quality;
  const std::string refusal = format.Refusal(picture, asked);
  if (!refusal.empty()) {
    error = Because(Reason::Message, {refusal});
    return false;
  }
  FormatPick pick;
  switch (choices_.choice) {
    case QualityChoice::Fixed:
      bytes = encode(options.quality);
      return true;
    case QualityChoice::MaxBytes:
      pick = HighestWithin(encode, choices_.maxBytes);
      if (!pick.Found()) error = Because(Reason::NoFormatQualityWithin, {format.Shown(), std::to_string(choices_.maxBytes)});
      break;
    case QualityChoice::MinScore: {
      judge::Control control;
      control.threads = threadsPerJob_;
      control.colour = colour;
      control.cancel = &stop_[slot];
      const auto ssimulacra2 = [&](const std::vector<uint8_t>& file) {
        return judge::Ssimulacra2(picture, format.Decode(file.data(), file.size()).picture, control);
      };
      pick = SmallestScoring(encode, ssimulacra2, choices_.minScore);
      if (!pick.Found())
        error = Because(Reason::NoQualityReaches, {NumberCell(choices_.minScore, 2).text});
      break;
    }
  }
  if (!pick.Found()) return false;
  options.quality = pick.quality;
  bytes = std::move(pick.bytes);
  return true;
}

}  // namespace batch
