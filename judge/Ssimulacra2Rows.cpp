// SPDX-License-Identifier: GPL-3.0-or-later
#include "Ssimulacra2Rows.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

// The loops with fused multiply-adds are built twice: for processors that have them
// (and AVX2, to vectorise) and, slowly, for those without. Both give the same numbers.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define JUDGE_FMA_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define JUDGE_FMA_CLONES
#endif

namespace judge::ssim2 {

namespace {

// A Gaussian of sigma 1.5 as three cosine terms over a window of ±5, run as a
// second-order recursion per term (Charalampidis 2016, "Recursive implementation of the
// Gaussian filter using truncated cosine functions"); the coefficients are rounded to
// float as the metric's tool rounds them.
struct Recursion {
  float n2[3], d1[3];  // per term: input weight and feedback
  // Four steps at once: weights of the four summed inputs, of the last and of the
  // before-last output, for each of the four outputs.
  float in[3][4][4], last[3][4], beforeLast[3][4];  // in[k][s][j]: of input s for output j (0 for s > j)
};

constexpr int kHalfWidth = 5;

Recursion ComputeRecursion() {
  const double pi = 3.14159265358979323846;
  const double sigma = 1.5;
  const double n = kHalfWidth;  // round(3.2795 sigma + 0.2546)
  double omega[3], p[3], r[3], rho[3];
  for (int k = 0; k < 3; ++k) {
    omega[k] = (2 * k + 1) * pi / (2 * n);
    const double sign = k == 1 ? -1 : 1;
    p[k] = sign / std::tan(omega[k] / 2);
    r[k] = sign * p[k] * p[k] / std::sin(omega[k]);
    rho[k] = std::exp(-0.5 * sigma * sigma * omega[k] * omega[k]) / n;
  }
  // The terms' weights solve three conditions: unit sum, variance sigma², and one
  // tying them to the Gaussian's spectrum at the terms' frequencies.
  const double d13 = p[0] * r[1] - r[0] * p[1];
  const double zeta1 = (p[1] * r[2] - r[1] * p[2]) / d13;
  const double zeta3 = (p[2] * r[0] - r[2] * p[0]) / d13;
  const double a[3][3] = {{p[0], p[1], p[2]}, {r[0], r[1], r[2]}, {zeta1, zeta3, 1}};
  const double rhs[3] = {1, n * n - sigma * sigma, zeta1 * rho[0] + zeta3 * rho[1] + rho[2]};
  auto det = [](const double m[3][3]) {
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
           m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  };
  Recursion rec{};
  for (int k = 0; k < 3; ++k) {
    double m[3][3];  // Cramer's rule
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) m[i][j] = j == k ? rhs[i] : a[i][j];
    const double beta = det(m) / det(a);
    // y[i] = n2 (x[i − n − 1] + x[i + n − 1]) − d1 y[i − 1] − y[i − 2]
    const double n2 = -beta * std::cos(omega[k] * (n + 1));
    const double d1 = -2 * std::cos(omega[k]);
    rec.n2[k] = static_cast<float>(n2);
    rec.d1[k] = static_cast<float>(d1);
    // The recursion unrolled over four steps.
    const double d2 = d1 * d1;
    const double in[4] = {n2, -d1 * n2, d2 * n2 - n2, -d2 * d1 * n2 + 2 * d1 * n2};
    const double last[4] = {-d1, d2 - 1, -d2 * d1 + 2 * d1, d2 * d2 - 3 * d2 + 1};
    const double beforeLast[4] = {-1, d1, -d2 + 1, d2 * d1 - 2 * d1};
    for (int j = 0; j < 4; ++j) {
      for (int s = 0; s <= j; ++s) rec.in[k][s][j] = static_cast<float>(in[j - s]);
      rec.last[k][j] = static_cast<float>(last[j]);
      rec.beforeLast[k][j] = static_cast<float>(beforeLast[j]);
    }
  }
  return rec;
}

const Recursion& Coefficients() {
  static const Recursion rec = ComputeRecursion();
  return rec;
}

std::array<float, 256> ComputeLinearTable() {
  std::array<float, 256> table{};
  for (int i = 0; i < 256; ++i) {
    const double v = i / 255.0;
    table[i] = static_cast<float>(v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
  }
  return table;
}

// Cube root for the positive range the opsin mixing yields: a guess from the exponent
// bits, then three Newton steps (float precision), in a form the compiler vectorises.
inline float CubeRoot(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  bits = bits / 3 + 0x2a5137a0u;
  float y;
  std::memcpy(&y, &bits, sizeof y);
  for (int i = 0; i < 3; ++i) y -= (y * y * y - v) / (3.0f * y * y);
  return y;
}

constexpr float kOpsinBias = 0.0037930732552754493f;
const float kCbrtOpsinBias = std::cbrt(kOpsinBias);

}  // namespace

void BytesToLinear(const uint8_t* bgr, int width, float* r, float* g, float* b) {
  static const std::array<float, 256> table = ComputeLinearTable();
  for (int x = 0; x < width; ++x) {
    b[x] = table[bgr[3 * x]];
    g[x] = table[bgr[3 * x + 1]];
    r[x] = table[bgr[3 * x + 2]];
  }
}

JUDGE_FMA_CLONES
void LinearToXyb(const float* __restrict r, const float* __restrict g, const float* __restrict b, int width,
                 float* __restrict xOut, float* __restrict yOut, float* __restrict bOut) {
  // The opsin absorbance matrix and bias of the XYB colour space.
  constexpr float m00 = 0.30f, m02 = 0.078f, m01 = 1.0f - m02 - m00;
  constexpr float m10 = 0.23f, m12 = 0.078f, m11 = 1.0f - m12 - m10;
  constexpr float m20 = 0.24342268924547819f, m21 = 0.20476744424496821f, m22 = 1.0f - m20 - m21;
  constexpr float bias = kOpsinBias;
  const float offset = kCbrtOpsinBias;
  // Colours beyond sRGB's gamut have negative linear values, and their mixing may fall
  // below zero too: it is clamped there, as the metric's tool clamps it.
  for (int x = 0; x < width; ++x) {
    const float l = std::max(0.0f, std::fma(m00, r[x], std::fma(m01, g[x], std::fma(m02, b[x], bias))));
    const float m = std::max(0.0f, std::fma(m10, r[x], std::fma(m11, g[x], std::fma(m12, b[x], bias))));
    const float s = std::max(0.0f, std::fma(m20, r[x], std::fma(m21, g[x], std::fma(m22, b[x], bias))));
    const float lg = CubeRoot(l) - offset, mg = CubeRoot(m) - offset, sg = CubeRoot(s) - offset;
    const float xv = 0.5f * (lg - mg), yv = 0.5f * (lg + mg);
    // Shifted and scaled so every component lies in about 0..1, as SSIM needs.
    xOut[x] = xv * 14.0f + 0.42f;
    yOut[x] = yv + 0.01f;
    bOut[x] = (sg - yv) + 0.55f;
  }
}

void Multiply(const float* __restrict a, const float* __restrict b, int width, float* __restrict out) {
  for (int x = 0; x < width; ++x) out[x] = a[x] * b[x];
}

JUDGE_FMA_CLONES
void BlurAcross(const float* __restrict in, int width, float* __restrict out) {
  const Recursion& c = Coefficients();
  constexpr int n0 = kHalfWidth + 1, n1 = kHalfWidth - 1;  // inputs enter at i − 6 and i + 4
  float last[3] = {}, beforeLast[3] = {};
  auto step = [&](int i) {
    const float sum = (i - n0 >= 0 ? in[i - n0] : 0.0f) + (i + n1 < width ? in[i + n1] : 0.0f);
    float term[3];
    for (int k = 0; k < 3; ++k) {
      float v = sum * c.in[k][0][0];
      v = std::fma(c.beforeLast[k][0], beforeLast[k], v);
      v = std::fma(c.last[k][0], last[k], v);
      beforeLast[k] = last[k];
      last[k] = term[k] = v;
    }
    if (i >= 0) out[i] = term[0] + (term[1] + term[2]);
  };
  // One step at a time where the window reaches beyond either end, four at a time
  // between. An input's zero weight for earlier outputs adds nothing, exactly; it
  // keeps the four lanes alike, so that they go into one vector.
  int i = 1 - kHalfWidth;
  for (; i < std::min(8, width); ++i) step(i);
  for (; i + 3 < width - n1; i += 4) {
    float sum[4];
    for (int j = 0; j < 4; ++j) sum[j] = in[i + j - n0] + in[i + j + n1];
    float term[3][4];
    for (int k = 0; k < 3; ++k) {
      float v[4];
      for (int j = 0; j < 4; ++j) v[j] = sum[0] * c.in[k][0][j];
      for (int s = 1; s < 4; ++s)
        for (int j = 0; j < 4; ++j) v[j] = std::fma(c.in[k][s][j], sum[s], v[j]);
      for (int j = 0; j < 4; ++j) v[j] = std::fma(c.beforeLast[k][j], beforeLast[k], v[j]);
      for (int j = 0; j < 4; ++j) term[k][j] = std::fma(c.last[k][j], last[k], v[j]);
      beforeLast[k] = term[k][2];
      last[k] = term[k][3];
    }
    for (int j = 0; j < 4; ++j) out[i + j] = term[0][j] + (term[1][j] + term[2][j]);
  }
  for (; i < width; ++i) step(i);
}

namespace {
// Inputs: both rows (2), one of them (1) or none (0).
template <int kInputs>
inline void StepDown(const float* __restrict in1, const float* __restrict in2, int width, const Recursion& c,
                     const float* __restrict a1, float* __restrict a2, const float* __restrict b1,
                     float* __restrict b2, const float* __restrict c1, float* __restrict c2,
                     float* __restrict out) {
  for (int x = 0; x < width; ++x) {
    const float s = kInputs == 2 ? in1[x] + in2[x] : kInputs == 1 ? in1[x] : 0.0f;
    // The new value of each term overwrites its before-last one.
    const float a = std::fma(c.n2[0], s, std::fma(-c.d1[0], a1[x], -a2[x]));
    const float b = std::fma(c.n2[1], s, std::fma(-c.d1[1], b1[x], -b2[x]));
    const float e = std::fma(c.n2[2], s, std::fma(-c.d1[2], c1[x], -c2[x]));
    a2[x] = a;
    b2[x] = b;
    c2[x] = e;
    out[x] = a + (b + e);
  }
}
}  // namespace

JUDGE_FMA_CLONES
void BlurDown(const float* top, const float* bottom, int width, ColumnState& state, float* out) {
  const Recursion& c = Coefficients();
  float** l = state.last;
  float** b = state.beforeLast;
  if (top && bottom)
    StepDown<2>(top, bottom, width, c, l[0], b[0], l[1], b[1], l[2], b[2], out);
  else if (top || bottom)
    StepDown<1>(top ? top : bottom, nullptr, width, c, l[0], b[0], l[1], b[1], l[2], b[2], out);
  else
    StepDown<0>(nullptr, nullptr, width, c, l[0], b[0], l[1], b[1], l[2], b[2], out);
  for (int k = 0; k < 3; ++k) std::swap(l[k], b[k]);
}

void MapSums::Add(const MapSums& other) {
  for (int n = 0; n < 2; ++n) {
    ssim[n] += other.ssim[n];
    artifact[n] += other.artifact[n];
    detail[n] += other.detail[n];
  }
}

JUDGE_FMA_CLONES
void AddMapRow(const float* __restrict img1, const float* __restrict img2, const float* __restrict mu1,
               const float* __restrict mu2, const float* __restrict sigma11, const float* __restrict sigma22,
               const float* __restrict sigma12, int width, MapSums& sums) {
  constexpr float c2 = 0.0009f;
  // The maps are taken a block at a time, then summed in four running partial sums
  // each, two loops the compiler vectorises.
  constexpr int kBlock = 64, kLanes = 4;
  double ssim[kBlock], edge[kBlock];
  double acc[6][kLanes] = {};
  for (int x0 = 0; x0 < width; x0 += kBlock) {
    const int n = std::min(kBlock, width - x0);
    for (int i = 0; i < n; ++i) {
      const int x = x0 + i;
      const float m1 = mu1[x], m2 = mu2[x];
      const float m11 = m1 * m1, m22 = m2 * m2, m12 = m1 * m2;
      // SSIM without its luminance denominator, as an error (1 − similarity).
      const float numM = static_cast<float>(1.0 - static_cast<double>((m1 - m2) * (m1 - m2)));
      const float numS = 2 * (sigma12[x] - m12) + c2;
      const float denS = (sigma11[x] - m11) + (sigma22[x] - m22) + c2;
      const double d = 1.0 - static_cast<double>(numM * numS / denS);
      ssim[i] = d > 0.0 ? d : 0.0;
      // Above zero: the distorted picture has an edge where the original is smooth
      // (ringing, blocks, banding); below zero: the reverse (blur, smearing).
      edge[i] = (1.0 + std::fabs(img2[x] - m2)) / (1.0 + std::fabs(img1[x] - m1)) - 1.0;
    }
    for (int i = n; i < kBlock && i % kLanes; ++i) ssim[i] = edge[i] = 0.0;
    for (int i = 0; i < n; i += kLanes)
      for (int lane = 0; lane < kLanes; ++lane) {
        const double d = ssim[i + lane], e = edge[i + lane];
        // max(e, 0) and max(−e, 0), exactly, without a branch
        const double artifact = (e + std::fabs(e)) * 0.5, detail = (std::fabs(e) - e) * 0.5;
        const double d2 = d * d, a2 = artifact * artifact, l2 = detail * detail;
        acc[0][lane] += d;
        acc[1][lane] += d2 * d2;
        acc[2][lane] += artifact;
        acc[3][lane] += a2 * a2;
        acc[4][lane] += detail;
        acc[5][lane] += l2 * l2;
      }
  }
  double total[6] = {};
  for (int k = 0; k < 6; ++k)
    for (int lane = 0; lane < kLanes; ++lane) total[k] += acc[k][lane];
  sums.ssim[0] += total[0];
  sums.ssim[1] += total[1];
  sums.artifact[0] += total[2];
  sums.artifact[1] += total[3];
  sums.detail[0] += total[4];
  sums.detail[1] += total[5];
}

void Halve(const float* __restrict top, const float* __restrict bottom, int width, float* __restrict out) {
  const int half = width / 2;
  for (int x = 0; x < half; ++x)
    out[x] = (((top[2 * x] + top[2 * x + 1]) + bottom[2 * x]) + bottom[2 * x + 1]) * 0.25f;
  if (width % 2) {
    const int last = width - 1;
    out[half] = (((top[last] + top[last]) + bottom[last]) + bottom[last]) * 0.25f;
  }
}

}  // namespace judge::ssim2
