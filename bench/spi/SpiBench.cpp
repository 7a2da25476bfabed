// SPDX-License-Identifier: GPL-3.0-or-later
// Decoding a 24-megapixel TIFF and WebP through the plug-in host and the shipped
// plug-ins, each against the library's own decode of the same file into memory,
// measured in the same run.
#include <dlfcn.h>
#include <unistd.h>

#include <QDir>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <tiffio.h>
#include <webp/decode.h>
#include <webp/encode.h>

#include "BenchSupport.h"
#include "Rsub.h"

namespace {

std::string g_tiff, g_webp;

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// What loading a file asks of the host: choose the reader, decode into a bitmap.
void DecodeThroughHost(const std::string& file) {
  static TSpiload* host = [] {
    auto* h = new TSpiload;
    h->LoadPlugins(LUMESA_SPI_DIR);
    return h;
  }();
  if (!host->SelectPlugin(file) || !host->DecodePicture()) throw std::runtime_error("no plug-in decoded " + file);
  benchmark::DoNotOptimize(host->Bitmap().Image().constBits());
}

// The plug-in's exports alone, as the host calls them, without the host's copy into its
// bitmap: shows how the time splits between plug-in and host.
void DecodeThroughExports(const char* name, const std::string& file) {
  void* module = dlopen((std::string(LUMESA_SPI_DIR) + "/" + name + ".spi").c_str(), RTLD_NOW | RTLD_LOCAL);
  auto info = module ? reinterpret_cast<SPI_GetPictureInfo>(dlsym(module, "GetPictureInfo")) : nullptr;
  auto picture = module ? reinterpret_cast<SPI_GetPicture>(dlsym(module, "GetPicture")) : nullptr;
  PictureInfo pictureInfo{};
  HLOCAL header = nullptr, bits = nullptr;
  if (!info || !picture || info(file.c_str(), 0, 0, &pictureInfo) != SPI_SUCCESS ||
      picture(file.c_str(), 0, 0, &header, &bits, nullptr, 0) != SPI_SUCCESS)
    throw std::runtime_error(std::string(name) + ".spi did not decode " + file);
  benchmark::DoNotOptimize(bits);
  std::free(header);
  std::free(bits);
  dlclose(module);
}

void BM_TiffFloor(benchmark::State& state) {
  for (auto _ : state) {
    TIFF* tif = TIFFOpen(g_tiff.c_str(), "r");
    uint32_t w = 0, h = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    std::vector<uint8_t> pixels(size_t{w} * h * 3);
    const tmsize_t strip = TIFFStripSize(tif);
    uint8_t* out = pixels.data();
    for (tstrip_t s = 0; s < TIFFNumberOfStrips(tif); ++s) {
      const tmsize_t n = TIFFReadEncodedStrip(tif, s, out, strip);
      if (n < 0) throw std::runtime_error("libtiff failed");
      out += n;
    }
    benchmark::DoNotOptimize(pixels.data());
    TIFFClose(tif);
  }
}

void BM_TiffPlugin(benchmark::State& state) {
  for (auto _ : state) DecodeThroughHost(g_tiff);
}

void BM_TiffExports(benchmark::State& state) {
  for (auto _ : state) DecodeThroughExports("tiff", g_tiff);
}

void BM_WebpFloor(benchmark::State& state) {
  for (auto _ : state) {
    const std::vector<uint8_t> bytes = ReadFile(g_webp);
    int w = 0, h = 0;
    uint8_t* pixels = WebPDecodeRGB(bytes.data(), bytes.size(), &w, &h);
    if (!pixels) throw std::runtime_error("libwebp failed");
    benchmark::DoNotOptimize(pixels);
    WebPFree(pixels);
  }
}

void BM_WebpPlugin(benchmark::State& state) {
  for (auto _ : state) DecodeThroughHost(g_webp);
}

void WriteTiff(const QImage& photo, const std::string& path, uint16_t compression) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(photo.width()));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(photo.height()));
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
  const QImage rgb = photo.convertToFormat(QImage::Format_RGB888);
  for (int y = 0; y < rgb.height(); ++y) TIFFWriteScanline(tif, const_cast<uchar*>(rgb.constScanLine(y)), y, 0);
  TIFFClose(tif);
}

void WriteWebp(const QImage& photo, const std::string& path) {
  const QImage bgr = photo.convertToFormat(QImage::Format_BGR888);
  uint8_t* out = nullptr;
  const size_t size = WebPEncodeBGR(bgr.constBits(), bgr.width(), bgr.height(), bgr.bytesPerLine(), 90, &out);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(out), std::streamsize(size));
  WebPFree(out);
}

void BM_WebpExports(benchmark::State& state) {
  for (auto _ : state) DecodeThroughExports("webp", g_webp);
}

}  // namespace

BENCHMARK(BM_TiffFloor)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_TiffPlugin)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_TiffExports)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_WebpFloor)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WebpPlugin)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WebpExports)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
  const QString dir = QDir::tempPath() + "/lumesa-spibench-" + QString::number(getpid());
  QDir().mkpath(dir);
  g_tiff = (dir + "/photo24.tif").toStdString();
  g_webp = (dir + "/photo24.webp").toStdString();
  {
    const QImage photo = Photo24mp();
    // LZW, as camera and scanner software commonly writes it.
    WriteTiff(photo, g_tiff, COMPRESSION_LZW);
    WriteWebp(photo, g_webp);
  }
  BenchRun run(argc, argv);
  ReportRatio("spi_tiff_24mp", run.Seconds("BM_TiffPlugin") / run.Seconds("BM_TiffFloor"));
  ReportRatio("spi_webp_24mp", run.Seconds("BM_WebpPlugin") / run.Seconds("BM_WebpFloor"));
  QDir(dir).removeRecursively();
  return 0;
}
