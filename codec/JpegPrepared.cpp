// SPDX-License-Identifier: GPL-3.0-or-later
#include "JpegPrepared.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>

#include "BgrRows.h"
#include "JpegPreparedImpl.h"
#include "Work.h"

namespace jpegcodec {

namespace {

// Beyond this the coefficients are not kept (a 24-megapixel picture needs 72 MB at
// 4:2:0, and 146 MB for the compact encoder's analysis); each quality is then a whole
// encode, as for an encoder that promises no shortcut.
constexpr size_t kMaxStoreBytes = size_t(1) << 30;

int ClampQuality(int quality) { return std::clamp(quality, 1, 100); }

// Turns one strip of maxV × 8 picture rows into the DCT blocks of every component.
// Edges are filled as the library fills them: the last column and row repeated
// before downsampling, and the last downsampled row repeated below.
class StripWorker {
 public:
  StripWorker(StandardPicture& picture, const QImage& image) : picture_(picture), rows_(image), scratch_(size_t(image.width()) * 3) {
    stripRows_ = picture.maxV * 8;
    for (const PreparedPlane& plane : picture.planes)
      expanded_ = std::max(expanded_, plane.blocksWide * 8 * (picture.maxH / plane.h));
    for (auto& channel : colour_) channel.resize(size_t(stripRows_) * expanded_);
    samples_.resize(size_t(8) * expanded_);
  }

  void Run(int strip) {
    ConvertRows(strip * stripRows_);
    for (int c = 0; c < 3; ++c) {
      PreparedPlane& plane = picture_.planes[c];
      for (int blockRow = strip * plane.v; blockRow < (strip + 1) * plane.v && blockRow < plane.blocksHigh;
           ++blockRow)
        TransformBlockRow(c, plane, strip, blockRow);
    }
  }

 private:
  void ConvertRows(int y0) {
    const int width = picture_.width;
    for (int i = 0; i < stripRows_; ++i) {
      uint8_t* y = Colour(0, i);
      uint8_t* cb = Colour(1, i);
      uint8_t* cr = Colour(2, i);
      if (y0 + i >= picture_.height) {  // below the picture: its last row again
        for (int c = 0; c < 3; ++c) std::memcpy(Colour(c, i), Colour(c, i - 1), expanded_);
        continue;
      }
      jpegtransform::BgrToYcc(rows_.Row(y0 + i, scratch_.data()), width, y, cb, cr);
      for (uint8_t* channel : {y, cb, cr}) std::memset(channel + width, channel[width - 1], expanded_ - width);
    }
  }

  void TransformBlockRow(int c, PreparedPlane& plane, int strip, int blockRow) {
    const int vFactor = picture_.maxV / plane.v, hFactor = picture_.maxH / plane.h;
    const int width = plane.blocksWide * 8;
    // Rows the library makes from real picture rows; later ones repeat the last.
    const int madeRows = (picture_.height + picture_.maxV - 1) / picture_.maxV * plane.v;
    for (int k = 0; k < 8; ++k) {
      const int row = std::min(blockRow * 8 + k, madeRows - 1);
      const int local = std::max(0, row * vFactor - strip * stripRows_);
      uint8_t* out = samples_.data() + size_t(k) * width;
      const uint8_t* source = Colour(c, local);
      if (hFactor == 1 && vFactor == 1)
        std::memcpy(out, source, width);
      else if (vFactor == 1)
        jpegtransform::Downsample2x1(source, width, out);
      else
        jpegtransform::Downsample2x2(source, Colour(c, local + 1), width, out);
    }
    int16_t* block = plane.coef.get() + size_t(blockRow) * plane.blocksWide * 64;
    for (int b = 0; b < plane.blocksWide; ++b, block += 64)
      jpegtransform::ForwardDct(samples_.data() + b * 8, width, block);
  }

  uint8_t* Colour(int c, int row) { return colour_[c].data() + size_t(row) * expanded_; }

  StandardPicture& picture_;
  BgrRows rows_;
  std::vector<uint8_t> scratch_;
  int stripRows_ = 0, expanded_ = 0;
  std::vector<uint8_t> colour_[3];  // Y, Cb, Cr of the strip's rows, right edge filled
  std::vector<uint8_t> samples_;    // one block row of a component
};

void PrepareAll(StandardPicture& picture, const QImage& image, int threads, const std::function<void()>& checkpoint) {
  const int strips = (picture.height + picture.maxV * 8 - 1) / (picture.maxV * 8);
  std::atomic<int> next{0};
  std::atomic<bool> stop{false};
  std::exception_ptr error;
  std::mutex errorLock;
  auto work = [&] {
    try {
      StripWorker worker(picture, image);
      while (!stop.load(std::memory_order_relaxed)) {
        if (checkpoint) checkpoint();
        const int strip = next.fetch_add(1);
        if (strip >= strips) return;
        worker.Run(strip);
      }
    } catch (...) {
      const std::lock_guard<std::mutex> lock(errorLock);
      if (!error) error = std::current_exception();
      stop = true;
    }
  };
  const int count = std::clamp(threads, 1, std::max(1, strips));
  ::work::Pool::Shared().Crew(count, [&work](int, int) { work(); });
  if (error) std::rethrow_exception(error);
}

// Bytes before and after the entropy-coded data: SOI, the markers, tables, frame
// and scan headers, EOI. The same for every quality when the tables are fixed.
int64_t HeaderBytes(const std::vector<uint8_t>& jpeg) {
  size_t pos = 2;
  while (pos + 4 <= jpeg.size() && jpeg[pos] == 0xFF) {
    const size_t length = size_t(jpeg[pos + 2]) << 8 | jpeg[pos + 3];
    if (jpeg[pos + 1] == 0xDA) return static_cast<int64_t>(pos + 2 + length + 2);
    pos += 2 + length;
  }
  return 0;
}

// Every seventh strip, from the middle of each group, so that the sample spreads
// over the whole picture and a pattern repeating every 2^n strips is not sampled at
// the same phase; none for pictures of fewer than 32 strips.
void PrepareSample(Prepared::Impl& impl) {
  const QImage& image = impl.source;
  constexpr int kEvery = 7;
  const int stripRows = impl.stripRows;
  const int strips = (impl.height + stripRows - 1) / stripRows;
  if (strips < 32) return;
  const int taken = strips / kEvery;
  QImage sample(impl.width, taken * stripRows, image.format());
  if (image.format() == QImage::Format_Indexed8) sample.setColorTable(image.colorTable());
  const size_t rowBytes = std::min<size_t>(sample.bytesPerLine(), image.bytesPerLine());
  for (int k = 0; k < taken; ++k)
    for (int r = 0; r < stripRows; ++r)
      std::memcpy(sample.scanLine(k * stripRows + r), image.constScanLine((k * kEvery + kEvery / 2) * stripRows + r),
                  rowBytes);
  impl.sample = std::make_unique<Prepared>(sample, impl.options, impl.threads);
  impl.sampleScale = double(impl.height) / sample.height();
}

// Every quality a whole encode of the source: where nothing is kept.
class WholeEncodes : public PreparedEngine {
 public:
  WholeEncodes(const QImage& source, const Options& options) : source_(source), options_(options) {}
  int64_t Size(int quality) const override { return static_cast<int64_t>(Encode(quality).size()); }
  std::vector<uint8_t> Encode(int quality) const override {
    Options options = options_;
    options.quality = quality;
    return jpegcodec::Encode(source_, options);
  }

 private:
  const QImage source_;  // a shared copy
  const Options options_;
};

// The standard encoder's coefficients, transformed once and quantised per quality with
// the library's tables.
class StandardPrepared : public PreparedEngine {
 public:
  StandardPrepared(const QImage& image, const Options& options, const LibraryTables& tables, int64_t headerBytes,
                   int threads, const std::function<void()>& checkpoint)
      : headerBytes_(headerBytes) {
    StandardPicture& picture = picture_;
    picture.options = options;
    picture.width = image.width();
    picture.height = image.height();
    for (int c = 0; c < 3; ++c) {
      picture.maxH = std::max(picture.maxH, tables.h[c]);
      picture.maxV = std::max(picture.maxV, tables.v[c]);
    }
    for (int c = 0; c < 3; ++c) {
      PreparedPlane& plane = picture.planes[c];
      plane.h = tables.h[c];
      plane.v = tables.v[c];
      plane.table = tables.table[c] == 0 ? 0 : 1;
      plane.blocksWide = (picture.width * plane.h + picture.maxH * 8 - 1) / (picture.maxH * 8);
      plane.blocksHigh = (picture.height * plane.v + picture.maxV * 8 - 1) / (picture.maxV * 8);
    }
    for (int quality = 1; quality <= 100; ++quality)
      for (int t = 0; t < 2; ++t) picture.divisors[quality][t] = jpegtransform::MakeDivisors(tables.quant[quality][t]);
    // Left uninitialised: every block is written by the transform.
    for (PreparedPlane& plane : picture.planes)
      plane.coef.reset(new int16_t[size_t(plane.blocksWide) * plane.blocksHigh * 64]);
    PrepareAll(picture, image, threads, checkpoint);
    fixedTables_ = tables.haveHuffman && !options.optimize && !options.progressive;
    for (int t = 0; t < 2; ++t)
      floor_[t] = fixedTables_ ? jpegtransform::FixedTableFloor(tables.dcLength[t], tables.acLength[t])
                               : jpegtransform::AnyTableFloor();
  }

  // The memory the coefficients of such a picture take.
  static size_t Bytes(int width, int height, const LibraryTables& tables) {
    int maxH = 1, maxV = 1;
    for (int c = 0; c < 3; ++c) {
      maxH = std::max(maxH, tables.h[c]);
      maxV = std::max(maxV, tables.v[c]);
    }
    size_t bytes = 0;
    for (int c = 0; c < 3; ++c)
      bytes += size_t((width * tables.h[c] + maxH * 8 - 1) / (maxH * 8)) *
               size_t((height * tables.v[c] + maxV * 8 - 1) / (maxV * 8)) * 64 * sizeof(int16_t);
    return bytes;
  }

  int64_t Size(int quality) const override { return WritePrepared(picture_, quality, nullptr); }
  std::vector<uint8_t> Encode(int quality) const override {
    std::vector<uint8_t> bytes;
    WritePrepared(picture_, quality, &bytes);
    return bytes;
  }
  int64_t SizeFloor(int quality) const override;

 private:
  StandardPicture picture_;
  int64_t headerBytes_ = 0;
  bool fixedTables_ = false;
  jpegtransform::FloorTable floor_[2];
};

int64_t StandardPrepared::SizeFloor(int quality) const {
  int64_t bits = 0;
  int16_t quantized[64];
  for (const PreparedPlane& plane : picture_.planes) {
    const jpegtransform::Divisors& divisors = picture_.divisors[quality][plane.table];
    const jpegtransform::FloorTable& floor = floor_[plane.table];
    const int16_t* block = plane.coef.get();
    for (size_t b = 0, n = size_t(plane.blocksWide) * plane.blocksHigh; b < n; ++b, block += 64) {
      jpegtransform::Quantize(block, divisors, quantized);
      bits += jpegtransform::BlockFloorBits(floor, quantized);
    }
  }
  return (fixedTables_ ? headerBytes_ : 0) + (bits + 7) / 8;
}

}  // namespace

Promises PromisesFor(const Options& options) {
  Promises promises;
  promises.prepared = promises.floor = options.encoder == Encoder::Standard;
  return promises;
}

Prepared::Prepared(const QImage& image, const Options& options, int threads, const std::function<void()>& checkpoint)
    : impl_(std::make_unique<Impl>()) {
  Impl& impl = *impl_;
  impl.options = options;
  impl.promises = PromisesFor(options);
  if (image.isNull() || image.width() <= 0 || image.height() <= 0) return;
  impl.width = image.width();
  impl.height = image.height();
  LibraryTables tables;
  ReadLibraryTables(options, impl.width, impl.height, tables);
  int maxV = 1;
  for (int c = 0; c < 3; ++c) maxV = std::max(maxV, tables.v[c]);
  impl.stripRows = maxV * 8;
  // Headers do not depend on the picture's size, so a one-pixel picture shows them.
  Options one = options;
  one.quality = 50;
  impl.headerBytes = HeaderBytes(jpegcodec::Encode(QImage(1, 1, QImage::Format_BGR888), one));
  impl.source = image;
  impl.threads = threads;
  // Each encoder's own preparation where it promises one and it fits the store, else
  // whole encodes.
  if (options.encoder == Encoder::Compact)
    impl.engine = PrepareCompact(image, options, threads, checkpoint, kMaxStoreBytes);
  else if (impl.promises.prepared && StandardPrepared::Bytes(impl.width, impl.height, tables) <= kMaxStoreBytes)
    impl.engine = std::make_unique<StandardPrepared>(image, options, tables, impl.headerBytes, threads, checkpoint);
  if (!impl.engine) impl.engine = std::make_unique<WholeEncodes>(image, options);
}

Prepared::~Prepared() = default;

int64_t Prepared::Size(int quality) const {
  return impl_->engine ? impl_->engine->Size(ClampQuality(quality)) : 0;
}

int64_t Prepared::SizeWithin(int quality, int64_t limit) const {
  return impl_->engine ? impl_->engine->SizeWithin(ClampQuality(quality), limit) : 0;
}

int Prepared::SizeThreads() const { return impl_->engine ? impl_->engine->SizeThreads() : 1; }

std::vector<uint8_t> Prepared::Encode(int quality) const {
  return impl_->engine ? impl_->engine->Encode(ClampQuality(quality)) : std::vector<uint8_t>();
}

int64_t Prepared::SizeEstimate(int quality) const {
  Impl& impl = *impl_;
  if (!impl.engine) return 0;
  if (const std::optional<int64_t> own = impl.engine->Estimate(ClampQuality(quality))) return *own;
  std::call_once(impl.sampleOnce, [&impl] { PrepareSample(impl); });
  if (!impl.sample) return Size(quality);
  const int64_t coded = impl.sample->Size(quality) - impl.headerBytes;
  return impl.headerBytes + static_cast<int64_t>(std::llround(double(coded) * impl.sampleScale));
}

int64_t Prepared::SizeFloor(int quality) const {
  return impl_->engine && impl_->promises.floor ? impl_->engine->SizeFloor(ClampQuality(quality)) : 0;
}

}  // namespace jpegcodec
