// SPDX-License-Identifier: GPL-3.0-or-later
#include "Downsample.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Lanes.h"

namespace compact {

namespace {

// One direction of the downsampler over samples [s0, s1): for each sample the pixels it
// reads and their weights. The box filter averages the sample's own pixels. The sharp
// one gives the least-squares fit to the pixels after the decoder's smooth upsampling
// (each pixel 3/4 of its nearer sample and 1/4 of the next one beyond): the upsampler's
// transpose, pixels 2s - 1 .. 2s + 2 weighted 1, 3, 3, 1, followed by the inverse of
// the upsampler's normal matrix, tridiag(3/8, 5/4, 3/8), whose kernel is (-1/3)^|k|
// (cut at kChromaReach and scaled back to unit gain).
struct Filter1d {
  int first;                // the first pixel read for sample s0
  int taps;                 // pixels read per sample
  std::vector<float> w;     // (s1 - s0) × taps weights
  std::vector<int> pixel;   // (s1 - s0) × taps pixels, within the picture
};

Filter1d MakeFilter(int factor, bool sharp, int s0, int s1, int pixels) {
  Filter1d f;
  const int count = s1 - s0;
  if (factor == 1) {
    f.taps = 1;
    f.w.assign(count, 1.0f);
    for (int s = s0; s < s1; ++s) f.pixel.push_back(s);
    return f;
  }
  const int samples = (pixels + 1) / 2;
  if (!sharp) {
    f.taps = 2;
    for (int s = s0; s < s1; ++s) {
      f.pixel.push_back(2 * s);
      f.pixel.push_back(std::min(2 * s + 1, pixels - 1));
      f.w.insert(f.w.end(), {0.5f, 0.5f});
    }
    return f;
  }
  double g[kChromaReach + 1], sum = 0;
  for (int k = 0; k <= kChromaReach; ++k) {
    g[k] = std::pow(-1.0 / 3, k);
    sum += k ? 2 * g[k] : g[k];
  }
  // Every pixel that a sample within reach reads, with its combined weight.
  f.taps = 4 * kChromaReach + 4;
  for (int s = s0; s < s1; ++s) {
    const int base = 2 * (s - kChromaReach) - 1;
    std::vector<double> w(f.taps, 0.0);
    for (int k = -kChromaReach; k <= kChromaReach; ++k) {
      const int t = std::clamp(s + k, 0, samples - 1);
      const double up[4] = {0.25, 0.75, 0.75, 0.25};
      for (int i = 0; i < 4; ++i) {
        const int p = std::clamp(2 * t - 1 + i, 0, pixels - 1);
        w[std::clamp(p - base, 0, f.taps - 1)] += g[std::abs(k)] / (2 * sum) * up[i];
      }
    }
    for (int i = 0; i < f.taps; ++i) {
      f.pixel.push_back(std::clamp(base + i, 0, pixels - 1));
      f.w.push_back(static_cast<float>(w[i]));
    }
  }
  return f;
}

// Samples [0, count) of one row of the box filter, each from the pixel pair 2s, 2s + 1
// of the top row alone or of both rows; clamping the pair to the picture is the
// caller's.
template <bool kTwoRows>
LUMESA_KERNEL void BoxRowOf(const float* top, const float* bottom, int count, float* __restrict out) {
  for (int s = 0; s < count; ++s) {
    const float upper = 0.5f * top[2 * s] + 0.5f * top[2 * s + 1];
    out[s] = kTwoRows ? std::clamp(0.5f * upper + 0.5f * (0.5f * bottom[2 * s] + 0.5f * bottom[2 * s + 1]), 0.0f, 255.0f)
                      : std::clamp(upper, 0.0f, 255.0f);
  }
}

LUMESA_TWO_WAYS(void, BoxRowOfTwo, (const float* top, const float* bottom, int count, float* __restrict out),
                (top, bottom, count, out), BoxRowOf<true>)
LUMESA_TWO_WAYS(void, BoxRowOfOne, (const float* top, const float* bottom, int count, float* __restrict out),
                (top, bottom, count, out), BoxRowOf<false>)

}  // namespace

void BoxDownsample(const Window& window, int c, const Geometry& g, int fy, Rect want, SampleRect& out) {
  out.x0 = want.x;
  out.y0 = want.y;
  out.width = want.width;
  out.height = want.height;
  out.value.resize(static_cast<size_t>(want.width) * want.height);
  const int lastX = g.width - 1 - window.x0;
  const auto across = [&](const float* row, int s) {
    const int x = 2 * s - window.x0;
    return 0.5f * row[x] + 0.5f * row[std::min(x + 1, lastX)];
  };
  // The samples whose pair lies wholly within the picture.
  const int whole = std::clamp((g.width - 2 * want.x) / 2, 0, want.width);
  for (int t = 0; t < want.height; ++t) {
    const int sy = want.y + t;
    const int ya = (fy == 2 ? 2 * sy : sy) - window.y0;
    const int yb = fy == 2 ? std::min(2 * sy + 1, g.height - 1) - window.y0 : ya;
    const float* top = window.plane[c].data() + static_cast<size_t>(ya) * window.width;
    const float* bottom = window.plane[c].data() + static_cast<size_t>(yb) * window.width;
    float* row = out.value.data() + static_cast<size_t>(t) * want.width;
    const int x = 2 * want.x - window.x0;
    if (fy == 2) {
      BoxRowOfTwo(top + x, bottom + x, whole, row);
      for (int s = whole; s < want.width; ++s)
        row[s] = std::clamp(0.5f * across(top, want.x + s) + 0.5f * across(bottom, want.x + s), 0.0f, 255.0f);
    } else {
      BoxRowOfOne(top + x, nullptr, whole, row);
      for (int s = whole; s < want.width; ++s) row[s] = std::clamp(across(top, want.x + s), 0.0f, 255.0f);
    }
  }
}

void Downsample(const Window& window, int c, const Geometry& g, int fx, int fy, bool sharp, Rect want,
                SampleRect& out) {
  const Filter1d hx = MakeFilter(fx, sharp, want.x, want.x + want.width, g.width);
  const Filter1d vy = MakeFilter(fy, sharp, want.y, want.y + want.height, g.height);
  // Horizontal pass over every pixel row the vertical pass reads.
  const int rowLow = *std::min_element(vy.pixel.begin(), vy.pixel.end());
  const int rowHigh = *std::max_element(vy.pixel.begin(), vy.pixel.end());
  std::vector<float> across(static_cast<size_t>(rowHigh - rowLow + 1) * want.width);
  for (int y = rowLow; y <= rowHigh; ++y)
    for (int x = 0; x < want.width; ++x) {
      float sum = 0;
      for (int i = 0; i < hx.taps; ++i) sum += hx.w[x * hx.taps + i] * window.At(c, hx.pixel[x * hx.taps + i], y);
      across[static_cast<size_t>(y - rowLow) * want.width + x] = sum;
    }
  out.x0 = want.x;
  out.y0 = want.y;
  out.width = want.width;
  out.height = want.height;
  out.value.assign(static_cast<size_t>(want.width) * want.height, 0.0f);
  for (int y = 0; y < want.height; ++y) {
    float* row = out.value.data() + static_cast<size_t>(y) * want.width;
    for (int i = 0; i < vy.taps; ++i) {
      const float w = vy.w[y * vy.taps + i];
      const float* from = across.data() + static_cast<size_t>(vy.pixel[y * vy.taps + i] - rowLow) * want.width;
      for (int x = 0; x < want.width; ++x) row[x] += w * from[x];
    }
    for (int x = 0; x < want.width; ++x) row[x] = std::clamp(row[x], 0.0f, 255.0f);
  }
}

}  // namespace compact
