// SPDX-License-Identifier: GPL-3.0-or-later
// The per-row arithmetic of SSIMULACRA 2: colour conversion, the blur, the error maps
// and the 2×2 reduction, as plain loops over float rows.
//
// The blur is the recursive Gaussian the metric's own tool runs, in single precision
// and in the same order of operations (fused multiply-adds included). Its rounding
// errors build up down the rows and across the columns and shift the score of a large
// picture by up to a point against an exact blur; reproducing them is what keeps these
// scores beside the tool's.
#pragma once

#include <cstdint>

namespace judge::ssim2 {

// B, G, R bytes (sRGB) to planar linear-light rows.
void BytesToLinear(const uint8_t* bgr, int width, float* r, float* g, float* b);

// Linear RGB to XYB shifted and scaled into about 0..1 (X, Y and B − Y).
void LinearToXyb(const float* r, const float* g, const float* b, int width, float* x, float* y,
                 float* bMinusY);

// out = a · b.
void Multiply(const float* a, const float* b, int width, float* out);

// Blurs one row; values beyond its ends count as zero.
void BlurAcross(const float* in, int width, float* out);

// One step of the blur down a stretch of columns. top and bottom are the rows that
// enter the recursion at this step (null beyond the picture); state holds its last two
// values for each of its three terms and is updated.
struct ColumnState {
  float* last[3];
  float* beforeLast[3];
};
void BlurDown(const float* top, const float* bottom, int width, ColumnState& state, float* out);
// The number of steps the recursion runs before it gives the first row.
constexpr int kBlurLead = 4;
// The rows a step of output row n takes in: n − kBlurTop and n + kBlurBottom.
constexpr int kBlurTop = 6, kBlurBottom = 4;

// Sums of one row of one channel's error maps: each map's values and their fourth
// powers (the 1-norm and the 4-norm are taken of these over the picture).
struct MapSums {
  double ssim[2] = {};
  double artifact[2] = {};  // edges the distorted picture has and the original lacks
  double detail[2] = {};    // edges the original has and the distorted picture lacks
  void Add(const MapSums& other);
};
void AddMapRow(const float* img1, const float* img2, const float* mu1, const float* mu2, const float* sigma11,
               const float* sigma22, const float* sigma12, int width, MapSums& sums);

// Mean of each 2×2 block of two rows; an odd last column pairs with itself.
void Halve(const float* top, const float* bottom, int width, float* out);

}  // namespace judge::ssim2
