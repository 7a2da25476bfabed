// SPDX-License-Identifier: GPL-3.0-or-later
// Butteraugli through libjxl's own API, on every core through its thread-pool runner.
#include <jxl/butteraugli.h>
#include <jxl/thread_parallel_runner.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

#include "Pixels.h"
#include "Scores.h"

namespace judge {

namespace {

struct ApiDeleter {
  void operator()(JxlButteraugliApi* api) const { JxlButteraugliApiDestroy(api); }
};
struct ResultDeleter {
  void operator()(JxlButteraugliResult* result) const { JxlButteraugliResultDestroy(result); }
};
struct RunnerDeleter {
  void operator()(void* runner) const { JxlThreadParallelRunnerDestroy(runner); }
};

// The library compares nothing below 8 pixels a side (it reports 0 however the
// pictures differ), so smaller pictures are extended to 8 by repeating their last row
// and column, and the map is cut back to their size.
constexpr int kSmallest = 8;

// The picture as R, G, B bytes, the library's order, at least kSmallest each way.
std::vector<uint8_t> Interleaved(const QImage& image, int width, int height) {
  const BgrRows rows(image);
  const size_t stride = static_cast<size_t>(width) * 3;
  std::vector<uint8_t> rgb(stride * height), scratch(static_cast<size_t>(rows.Width()) * 3);
  for (int y = 0; y < height; ++y) {
    const uint8_t* in = rows.Row(std::min(y, rows.Height() - 1), scratch.data());
    uint8_t* out = rgb.data() + stride * y;
    for (int x = 0; x < width; ++x) {
      const uint8_t* pixel = in + 3 * std::min(x, rows.Width() - 1);
      out[3 * x] = pixel[2];
      out[3 * x + 1] = pixel[1];
      out[3 * x + 2] = pixel[0];
    }
  }
  return rgb;
}

// The library's "3-norm": the mean of the map's 3-, 6- and 12-norms.
double Norm3(const std::vector<float>& map) {
  double sums[3] = {};
  for (const float v : map) {
    double d = double(v) * v * v;
    sums[0] += d;
    d *= d;
    sums[1] += d;
    d *= d;
    sums[2] += d;
  }
  const double n = static_cast<double>(map.size());
  return (std::pow(sums[0] / n, 1.0 / 3) + std::pow(sums[1] / n, 1.0 / 6) + std::pow(sums[2] / n, 1.0 / 12)) /
         3;
}

// Memory the system can still give, in bytes; 0 when unknown.
double AvailableMemory() {
  FILE* file = std::fopen("/proc/meminfo", "r");
  if (!file) return 0;
  double available = 0, swap = 0;
  char line[256];
  while (std::fgets(line, sizeof line, file)) {
    double kb;
    if (std::sscanf(line, "MemAvailable: %lf kB", &kb) == 1) available = kb * 1024;
    if (std::sscanf(line, "SwapFree: %lf kB", &kb) == 1) swap = kb * 1024;
  }
  std::fclose(file);
  return available + swap;
}

std::atomic<int> g_running{0};

struct RunningMark {
  RunningMark() { ++g_running; }
  ~RunningMark() { --g_running; }
  RunningMark(const RunningMark&) = delete;
  RunningMark& operator=(const RunningMark&) = delete;
};
}  // namespace

double ButteraugliMemory(int width, int height) {
  // Measured with libjxl 0.7: its own peak, our two RGB copies and the map together
  // come to about 250 bytes a pixel at 0.4 and at 3 megapixels.
  return 260.0 * std::max(width, kSmallest) * std::max(height, kSmallest);
}

ButteraugliResult Butteraugli(const QImage& original, const QImage& distorted, const Control& control) {
  CheckSameSize(original, distorted);
  control.ThrowIfCancelled();
  ButteraugliResult result;
  result.width = original.width();
  result.height = original.height();
  if (original.isNull()) return result;

  // Short of memory, allocations seldom fail on Linux: the out-of-memory killer ends
  // the process while the library fills its buffers. Refusing beforehand keeps the
  // program and the user's pictures.
  const double need = ButteraugliMemory(result.width, result.height);
  const double available = AvailableMemory();
  if (available > 0 && need > available) throw std::bad_alloc();

  control.Report(0.0);
  const RunningMark running;  // until the library's objects below are gone
  const int width = std::max(result.width, kSmallest), height = std::max(result.height, kSmallest);
  std::vector<uint8_t> a = Interleaved(original, width, height), b = Interleaved(distorted, width, height);
  std::unique_ptr<JxlButteraugliApi, ApiDeleter> api(JxlButteraugliApiCreate(nullptr));
  if (!api) throw std::bad_alloc();
  const size_t threads = control.threads > 0 ? static_cast<size_t>(control.threads)
                                             : JxlThreadParallelRunnerDefaultNumWorkerThreads();
  std::unique_ptr<void, RunnerDeleter> runner(JxlThreadParallelRunnerCreate(nullptr, threads));
  if (runner) JxlButteraugliApiSetParallelRunner(api.get(), JxlThreadParallelRunner, runner.get());
  // The reference's viewing conditions: a display of 80 nits, and high-frequency
  // changes weighed alike whether they add or remove detail.
  JxlButteraugliApiSetIntensityTarget(api.get(), 80.0f);
  JxlButteraugliApiSetHFAsymmetry(api.get(), 0.8f);

  const JxlPixelFormat format{3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
  std::unique_ptr<JxlButteraugliResult, ResultDeleter> computed(
      JxlButteraugliCompute(api.get(), static_cast<uint32_t>(width), static_cast<uint32_t>(height), &format,
                            a.data(), a.size(), &format, b.data(), b.size()));
  if (!computed) throw std::runtime_error("Butteraugli could not compare the pictures");
  a = {};
  b = {};
  control.ThrowIfCancelled();  // the library cannot be stopped while it runs

  const float* map = nullptr;
  uint32_t stride = 0;
  JxlButteraugliResultGetDistmap(computed.get(), &map, &stride);
  result.map.resize(static_cast<size_t>(result.width) * result.height);
  for (int y = 0; y < result.height; ++y)
    std::memcpy(result.map.data() + static_cast<size_t>(y) * result.width,
                map + static_cast<size_t>(y) * stride, sizeof(float) * result.width);
  computed.reset();
  // Taken from the map (rather than asked of the library) so that they describe the
  // picture alone when it was extended.
  result.max = *std::max_element(result.map.begin(), result.map.end());
  result.norm3 = Norm3(result.map);
  control.Report(1.0);
  return result;
}

void ExitProcess(int status) {
  if (g_running > 0) {
    std::fflush(nullptr);
    std::_Exit(status);
  }
  std::exit(status);
}

}  // namespace judge
