// SPDX-License-Identifier: GPL-3.0-or-later
// Both encoders when memory runs out while the library writes their JPEG: the failure
// leaves as the encoder's out-of-memory error, and the encoder works again afterwards.
#include <gtest/gtest.h>

#include <QImage>
#include <atomic>
#include <cstdlib>
#include <new>
#include <optional>
#include <vector>

#include "Compact.h"
#include "Exceptions.h"
#include "JpegCodec.h"
#include "Prepared.h"

namespace {
// While set, every allocation of at least this many bytes fails.
std::atomic<size_t> failFrom{0};
}  // namespace

void* operator new(size_t size) {
  const size_t limit = failFrom.load(std::memory_order_relaxed);
  if (limit && size >= limit) throw std::bad_alloc();
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

// Noise, so that the JPEG takes megabytes while each thread's buffers stay far smaller.
std::vector<uint8_t> Noise(int width, int height) {
  std::vector<uint8_t> data(static_cast<size_t>(width) * height * 3);
  uint32_t state = 7;
  for (uint8_t& byte : data) byte = static_cast<uint8_t>((state = state * 1103515245 + 12345) >> 24);
  return data;
}

struct FailLargeAllocations {
  explicit FailLargeAllocations(size_t from) { failFrom = from; }
  ~FailLargeAllocations() { failFrom = 0; }
};

TEST(CompactOutOfMemory, WhileWritingTheJpegLeavesAsBadAlloc) {
  constexpr int kSide = 1024;
  const std::vector<uint8_t> data = Noise(kSide, kSide);
  compact::Pixels pixels;
  pixels.data = data.data();
  pixels.stride = kSide * 3;
  pixels.width = pixels.height = kSide;
  for (bool progressive : {false, true}) {
    SCOPED_TRACE(progressive ? "progressive" : "baseline");
    compact::Options options;
    options.quality = 100;
    options.subsampling = compact::Subsampling::S444;
    options.progressive = progressive;
    const std::optional<std::vector<uint8_t>> whole = compact::Encode(pixels, options);
    ASSERT_TRUE(whole);
    ASSERT_GT(whole->size(), size_t(2) << 20);
    const compact::Prepared prepared(pixels, options);
    {
      const FailLargeAllocations fail(size_t(1) << 20);
      EXPECT_THROW(compact::Encode(pixels, options), std::bad_alloc);
      EXPECT_THROW(prepared.Encode(100), std::bad_alloc);
    }
    EXPECT_EQ(compact::Encode(pixels, options), whole);
    EXPECT_EQ(prepared.Encode(100), *whole);
  }
}

// The standard encoder's output grows in the same buffer: a library error naming the
// memory, never a crash.
TEST(CompactOutOfMemory, StandardEncoderReportsItAsTheLibrarysError) {
  constexpr int kSide = 1024;
  const std::vector<uint8_t> data = Noise(kSide, kSide);
  const QImage image(data.data(), kSide, kSide, kSide * 3, QImage::Format_BGR888);
  jpegcodec::Options options;
  options.quality = 100;
  options.subsampling = jpegcodec::Subsampling::S444;
  const std::vector<uint8_t> whole = jpegcodec::Encode(image, options);
  ASSERT_GT(whole.size(), size_t(2) << 20);
  try {
    const FailLargeAllocations fail(size_t(1) << 20);
    jpegcodec::Encode(image, options);
    ADD_FAILURE() << "no error";
  } catch (const EJPEG& error) {
    EXPECT_EQ(jpegcodec::KindOfError(error.Code()), jpegcodec::ErrorKind::NoMemory);
  }
  EXPECT_EQ(jpegcodec::Encode(image, options), whole);
}

}  // namespace
