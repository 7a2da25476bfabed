// SPDX-License-Identifier: GPL-3.0-or-later
// SSIMULACRA 2.1: SSIM and two edge maps in XYB at six scales, their 1- and 4-norms
// weighted and mapped to a score.
//
// No full-size float copy of the picture is made. The threads work down each scale
// in groups of rows: first each blurs whole rows across (and writes its share of the
// next scale), then each takes the blur down its own columns and sums the maps there.
// The blur down runs unbroken from the top row, as the metric's tool runs it, which
// its rounding needs (see Ssimulacra2Rows.h).
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "ColourSpace.h"
#include "Parallel.h"
#include "Pixels.h"
#include "Scores.h"
#include "Ssimulacra2Rows.h"

namespace judge {

namespace {

using ssim2::ColumnState;
using ssim2::MapSums;

constexpr int kScales = 6;
// Output rows between two meetings of the threads.
constexpr int kGroupRows = 16;
// Rows whose blurred planes are kept: a group and the rows its steps down take in.
constexpr int kRing = kGroupRows + ssim2::kBlurTop + ssim2::kBlurBottom;
// Columns per task of the blur down. Fixed, so that the map sums are added in one
// order whatever the number of threads.
constexpr int kChunk = 128;
// Planes per row in the ring: XYB of both pictures, then per channel the blurred
// mu1, mu2, sigma11, sigma22, sigma12.
constexpr int kXybPlanes = 6, kBlurPlanes = 15, kRowPlanes = kXybPlanes + kBlurPlanes;

// Linear-light RGB of both pictures at one scale, plane by plane. Left uninitialised:
// every value is written before it is read.
struct LinearScale {
  int width = 0, height = 0;
  std::unique_ptr<float[]> planes[2][3];

  void Allocate(int w, int h) {
    width = w;
    height = h;
    for (auto& picture : planes)
      for (auto& plane : picture) plane.reset(new float[static_cast<size_t>(w) * h]);
  }
  float* Row(int picture, int channel, int y) {
    return planes[picture][channel].get() + static_cast<size_t>(y) * width;
  }
};

// The rows of the scale being scored: the pictures themselves at full size, the
// reduced linear RGB below it.
struct Source {
  const BgrRows* bytes[2] = {};
  LinearScale* linear = nullptr;
  const colour::ColourSpace* space = nullptr;  // null: the bytes are sRGB

  // interleaved: 3 × width floats, used for a tagged picture.
  void Fetch(int picture, int y, float* const rgb[3], uint8_t* scratch, float* interleaved) const {
    if (linear) {
      for (int c = 0; c < 3; ++c) std::copy_n(linear->Row(picture, c, y), linear->width, rgb[c]);
      return;
    }
    const BgrRows& rows = *bytes[picture];
    if (!space) {
      ssim2::BytesToLinear(rows.Row(y, scratch), rows.Width(), rgb[0], rgb[1], rgb[2]);
      return;
    }
    LinearRow(*space, rows.Row(y, scratch), rows.Width(), interleaved);
    for (int x = 0; x < rows.Width(); ++x) {
      rgb[0][x] = interleaved[3 * x];
      rgb[1][x] = interleaved[3 * x + 1];
      rgb[2][x] = interleaved[3 * x + 2];
    }
  }
};

struct ScaleSums {
  MapSums channel[3];
};

// One thread's rows.
struct Scratch {
  explicit Scratch(int width)
      : floats(static_cast<size_t>(width) * 13 + 5 * kChunk), bytes(static_cast<size_t>(width) * 3) {
    float* next = floats.data();
    for (auto& row : lin)
      for (auto& picture : row)
        for (float*& plane : picture) plane = std::exchange(next, next + width);
    product = std::exchange(next, next + width);
    for (float*& column : columns) column = std::exchange(next, next + kChunk);
  }
  std::vector<float> floats;
  std::vector<uint8_t> bytes;
  std::vector<float> interleaved;  // a tagged row in linear light, at full size only
  float* lin[2][2][3];  // the linear rows of a pair of rows, both pictures
  float* product;
  float* columns[5];  // one channel's blurred planes over a chunk
};

// One scale, worked down by a crew of threads.
class ScalePass {
 public:
  ScalePass(const Source& source, int width, int height, LinearScale* next)
      : source_(source),
        width_(width),
        height_(height),
        next_(next),
        chunks_((width + kChunk - 1) / kChunk),
        ring_(new float[static_cast<size_t>(kRing) * kRowPlanes * width]),
        state_(static_cast<size_t>(kBlurPlanes) * 6 * width),
        columnStates_(static_cast<size_t>(chunks_) * kBlurPlanes),
        chunkSums_(chunks_) {
    for (int k = 0; k < chunks_; ++k)
      for (int p = 0; p < kBlurPlanes; ++p) {
        ColumnState& s = columnStates_[static_cast<size_t>(k) * kBlurPlanes + p];
        for (int t = 0; t < 3; ++t) {
          s.last[t] = state_.data() + (static_cast<size_t>(p) * 6 + t) * width + k * kChunk;
          s.beforeLast[t] = state_.data() + (static_cast<size_t>(p) * 6 + 3 + t) * width + k * kChunk;
        }
      }
  }

  int Groups() const { return (height_ + kGroupRows - 1) / kGroupRows; }

  // A worker's part: the two phases of every group, meeting the others after each.
  // Failures are kept for the caller and stop the crew at the next meeting.
  void Work(int worker, int workers, Barrier& barrier, std::vector<Scratch>& scratch) {
    for (int g = 0; g < Groups(); ++g) {
      Guard([&] { Across(worker, workers, g, scratch[worker]); });
      if (!barrier.Wait()) return;
      Guard([&] { Down(worker, workers, g, scratch[worker]); });
      if (!barrier.Wait()) return;
    }
  }

  bool Failed() {
    std::lock_guard<std::mutex> lock(mutex_);
    return error_ != nullptr;
  }
  void RethrowFailure() {
    if (error_) std::rethrow_exception(error_);
  }

  ScaleSums Sums() const {
    ScaleSums total;  // in chunk order
    for (const ScaleSums& chunk : chunkSums_)
      for (int c = 0; c < 3; ++c) total.channel[c].Add(chunk.channel[c]);
    return total;
  }

 private:
  template <typename F>
  void Guard(F&& phase) {
    try {
      phase();
    } catch (...) {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!error_) error_ = std::current_exception();
    }
  }

  float* Plane(int row, int plane) {
    return ring_.get() + (static_cast<size_t>(row % kRing) * kRowPlanes + plane) * width_;
  }

  // Rows the blur down of group g takes in that earlier groups did not read.
  int FirstRead(int g) const { return g == 0 ? 0 : std::min(height_, g * kGroupRows + ssim2::kBlurBottom); }
  int EndRead(int g) const { return std::min(height_, (g + 1) * kGroupRows + ssim2::kBlurBottom); }

  // Reads new rows in pairs (a pair makes one row of the next scale), converts them
  // and blurs them across.
  void Across(int worker, int workers, int g, Scratch& s) {
    const int first = FirstRead(g), end = EndRead(g);
    for (int pair = first / 2 + worker; 2 * pair < end; pair += workers) {
      const int rows = std::min(2, end - 2 * pair);
      for (int i = 0; i < rows; ++i) ReadRow(2 * pair + i, s.lin[i], s);
      if (!next_) continue;
      // A last odd row pairs with itself.
      auto& bottom = s.lin[rows - 1];
      for (int p = 0; p < 2; ++p)
        for (int c = 0; c < 3; ++c)
          ssim2::Halve(s.lin[0][p][c], bottom[p][c], width_, next_->Row(p, c, pair));
    }
  }

  void ReadRow(int r, float* const lin[2][3], Scratch& s) {
    for (int p = 0; p < 2; ++p) {
      source_.Fetch(p, r, lin[p], s.bytes.data(), s.interleaved.data());
      ssim2::LinearToXyb(lin[p][0], lin[p][1], lin[p][2], width_, Plane(r, 3 * p), Plane(r, 3 * p + 1),
                         Plane(r, 3 * p + 2));
    }
    for (int c = 0; c < 3; ++c) {
      const float* img1 = Plane(r, c);
      const float* img2 = Plane(r, 3 + c);
      float* out[5];
      for (int j = 0; j < 5; ++j) out[j] = Plane(r, kXybPlanes + 5 * c + j);
      ssim2::BlurAcross(img1, width_, out[0]);
      ssim2::BlurAcross(img2, width_, out[1]);
      ssim2::Multiply(img1, img1, width_, s.product);
      ssim2::BlurAcross(s.product, width_, out[2]);
      ssim2::Multiply(img2, img2, width_, s.product);
      ssim2::BlurAcross(s.product, width_, out[3]);
      ssim2::Multiply(img1, img2, width_, s.product);
      ssim2::BlurAcross(s.product, width_, out[4]);
    }
  }

  // Takes the blur down this worker's chunks through the group's rows and sums the
  // maps of each row.
  void Down(int worker, int workers, int g, Scratch& s) {
    const int first = g * kGroupRows, end = std::min(height_, first + kGroupRows);
    for (int k = worker; k < chunks_; k += workers) {
      const int x0 = k * kChunk, width = std::min(kChunk, width_ - x0);
      ColumnState* states = &columnStates_[static_cast<size_t>(k) * kBlurPlanes];
      // The recursion's first steps give no row yet.
      const int start = g == 0 ? -ssim2::kBlurLead : first;
      for (int n = start; n < end; ++n) {
        const int top = n - ssim2::kBlurTop, bottom = n + ssim2::kBlurBottom;
        for (int c = 0; c < 3; ++c) {
          for (int j = 0; j < 5; ++j) {
            const int plane = kXybPlanes + 5 * c + j;
            ssim2::BlurDown(top >= 0 ? Plane(top, plane) + x0 : nullptr,
                            bottom < height_ ? Plane(bottom, plane) + x0 : nullptr, width, states[5 * c + j],
                            s.columns[j]);
          }
          if (n >= 0)
            ssim2::AddMapRow(Plane(n, c) + x0, Plane(n, 3 + c) + x0, s.columns[0], s.columns[1], s.columns[2],
                             s.columns[3], s.columns[4], width, chunkSums_[k].channel[c]);
        }
      }
    }
  }

  const Source& source_;
  const int width_, height_;
  LinearScale* next_;
  const int chunks_;
  std::unique_ptr<float[]> ring_;  // every row is written before it is read
  std::vector<float> state_;
  std::vector<ColumnState> columnStates_;
  std::vector<ScaleSums> chunkSums_;
  std::mutex mutex_;
  std::exception_ptr error_;
};

// The 1-norms and 4-norms of one scale: per channel, SSIM then the artifact and the
// detail-loss maps.
struct ScaleNorms {
  double ssim[3][2], artifact[3][2], detail[3][2];
};

ScaleNorms Norms(const ScaleSums& sums, double pixels) {
  ScaleNorms norms;
  for (int c = 0; c < 3; ++c) {
    const MapSums& s = sums.channel[c];
    norms.ssim[c][0] = s.ssim[0] / pixels;
    norms.ssim[c][1] = std::sqrt(std::sqrt(s.ssim[1] / pixels));
    norms.artifact[c][0] = s.artifact[0] / pixels;
    norms.artifact[c][1] = std::sqrt(std::sqrt(s.artifact[1] / pixels));
    norms.detail[c][0] = s.detail[0] / pixels;
    norms.detail[c][1] = std::sqrt(std::sqrt(s.detail[1] / pixels));
  }
  return norms;
}

// The published weights, in the order they are consumed: by channel, scale and norm,
// each line SSIM, artifact, detail loss.
// clang-format off
constexpr double kWeights[] = {
    0.0, 0.0007376606707406586, 0.0,                                        // X 1:1 1-norm
    0.0, 0.0007793481682867309, 0.0,                                        // X 1:1 4-norm
    0.0, 0.0004371155730107379, 0.0,                                        // X 1:2 1-norm
    1.1041726426657346, 0.00066284834129271, 0.00015231632783718752,        // X 1:2 4-norm
    0.0, 0.0016406437456599754, 0.0,                                        // X 1:4 1-norm
    1.8422455520539298, 11.441172603757666, 0.0,                            // X 1:4 4-norm
    0.0007989109436015163, 0.000176816438078653, 0.0,                       // X 1:8 1-norm
    1.8787594979546387, 10.94906990605142, 0.0,                             // X 1:8 4-norm
    0.0007289346991508072, 0.9677937080626833, 0.0,                         // X 1:16 1-norm
    0.00014003424285435884, 0.9981766977854967, 0.00031949755934435053,     // X 1:16 4-norm
    0.0004550992113792063, 0.0, 0.0,                                        // X 1:32 1-norm
    0.0013648766163243398, 0.0, 0.0,                                        // X 1:32 4-norm
    0.0, 0.0, 0.0,                                                          // Y 1:1 1-norm
    7.466890328078848, 0.0, 17.445833984131262,                             // Y 1:1 4-norm
    0.0006235601634041466, 0.0, 0.0,                                        // Y 1:2 1-norm
    6.683678146179332, 0.00037724407979611296, 1.027889937768264,           // Y 1:2 4-norm
    225.20515300849274, 0.0, 0.0,                                           // Y 1:4 1-norm
    19.213238186143016, 0.0011401524586618361, 0.001237755635509985,        // Y 1:4 4-norm
    176.39317598450694, 0.0, 0.0,                                           // Y 1:8 1-norm
    24.43300999870476, 0.28520802612117757, 0.0004485436923833408,          // Y 1:8 4-norm
    0.0, 0.0, 0.0,                                                          // Y 1:16 1-norm
    34.77906344483772, 44.835625328877896, 0.0,                             // Y 1:16 4-norm
    0.0, 0.0, 0.0,                                                          // Y 1:32 1-norm
    0.0, 0.0, 0.0,                                                          // Y 1:32 4-norm
    0.0, 0.0008680556573291698, 0.0,                                        // B 1:1 1-norm
    0.0, 0.0, 0.0,                                                          // B 1:1 4-norm
    0.0, 0.0005313191874358747, 0.0,                                        // B 1:2 1-norm
    0.00016533814161379112, 0.0, 0.0,                                       // B 1:2 4-norm
    0.0, 0.0, 0.0,                                                          // B 1:4 1-norm
    0.0004179171803251336, 0.0017290828234722833, 0.0,                      // B 1:4 4-norm
    0.0020827005846636437, 0.0, 0.0,                                        // B 1:8 1-norm
    8.826982764996862, 23.19243343998926, 0.0,                              // B 1:8 4-norm
    95.1080498811086, 0.9863978034400682, 0.9834382792465353,               // B 1:16 1-norm
    0.0012286405048278493, 171.2667255897307, 0.9807858872435379,           // B 1:16 4-norm
    0.0, 0.0, 0.0,                                                          // B 1:32 1-norm
    0.0005130064588990679, 0.0, 0.00010854057858411537,                     // B 1:32 4-norm
};
// clang-format on
static_assert(sizeof kWeights / sizeof kWeights[0] == 3 * kScales * 2 * 3);

double Score(const std::vector<ScaleNorms>& scales) {
  // With fewer scales than six the weights are still taken in sequence, as the
  // metric's own tool takes them, so that small pictures score as they do there.
  double sum = 0;
  int i = 0;
  for (int c = 0; c < 3; ++c)
    for (const ScaleNorms& s : scales)
      for (int n = 0; n < 2; ++n) {
        sum += kWeights[i++] * std::fabs(s.ssim[c][n]);
        sum += kWeights[i++] * std::fabs(s.artifact[c][n]);
        sum += kWeights[i++] * std::fabs(s.detail[c][n]);
      }
  // The published mapping of the weighted sum onto the score.
  double v = sum * 0.9562382616834844;
  v = 2.326765642916932 * v - 0.020884521182843837 * v * v + 6.248496625763138e-05 * v * v * v;
  return v > 0 ? 100.0 - 10.0 * std::pow(v, 0.6276336467831387) : 100.0;
}

}  // namespace

bool HasSsimulacra2(const QSize& size) {
  return size.isEmpty() || (size.width() >= kSsimulacra2MinSide && size.height() >= kSsimulacra2MinSide);
}

double Ssimulacra2(const QImage& original, const QImage& distorted, const Control& control) {
  CheckSameSize(original, distorted);
  control.ThrowIfCancelled();
  if (original.isNull()) return 100.0;  // nothing differs
  if (!HasSsimulacra2(original.size())) return std::numeric_limits<double>::quiet_NaN();

  // Each further scale halves the last, as long as the last is 8 pixels or more each
  // way.
  std::vector<std::pair<int, int>> sizes{{original.width(), original.height()}};
  while (static_cast<int>(sizes.size()) < kScales && sizes.back().first >= 8 && sizes.back().second >= 8)
    sizes.emplace_back((sizes.back().first + 1) / 2, (sizes.back().second + 1) / 2);
  double totalPixels = 0, donePixels = 0;
  for (const auto& [w, h] : sizes) totalPixels += static_cast<double>(w) * h;

  const BgrRows rows[2] = {BgrRows(original), BgrRows(distorted)};
  LinearScale current, next;
  std::vector<ScaleNorms> norms;
  for (size_t s = 0; s < sizes.size(); ++s) {
    // Named variables rather than a structured binding: lambdas below capture them.
    const int width = sizes[s].first, height = sizes[s].second;
    const bool more = s + 1 < sizes.size();
    if (more) next.Allocate(sizes[s + 1].first, sizes[s + 1].second);
    Source source;
    source.bytes[0] = &rows[0];
    source.bytes[1] = &rows[1];
    source.space = TaggedSpace(control);
    if (s > 0) source.linear = &current;

    ScalePass pass(source, width, height, more ? &next : nullptr);
    const int workers = ThreadCount(control);
    std::vector<Scratch> scratch;
    scratch.reserve(workers);
    for (int w = 0; w < workers; ++w) {
      scratch.emplace_back(width);
      if (source.space && !source.linear) scratch.back().interleaved.resize(static_cast<size_t>(width) * 3);
    }
    int meetings = 0;
    bool stopped = false;
    Barrier barrier([&] {
      if (++meetings % 2 == 0) {
        const int done = std::min(height, meetings / 2 * kGroupRows);
        control.Report(std::min(1.0, (donePixels + static_cast<double>(width) * done) / totalPixels));
      }
      stopped = pass.Failed() || control.Cancelled();
      return !stopped;
    });
    RunCrew(workers, barrier, [&](int worker, int count) { pass.Work(worker, count, barrier, scratch); });
    pass.RethrowFailure();
    if (stopped) throw Cancelled();
    donePixels += static_cast<double>(width) * height;

    norms.push_back(Norms(pass.Sums(), static_cast<double>(width) * height));
    std::swap(current, next);
    next = LinearScale();
  }
  return Score(norms);
}

}  // namespace judge
