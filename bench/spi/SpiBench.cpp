// SPDX-License-Identifier: GPL-3.0-or-later
// Decoding a 24-megapixel TIFF and WebP through the plug-in host, as the program runs
// it (the shipped plug-ins in the locked-down helper, the picture handed back in shared
// memory), each against the library's own decode of the same file into memory,
// measured in the same run. The figures are processor time, the helper's included: the
// decode now runs in two processes, and on a busy machine the wall clock would favour
// two processes over one.
#include <dirent.h>
#include <dlfcn.h>
#include <time.h>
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
#include "SpiSandbox.h"

namespace {

std::string g_tiff, g_webp;
// The host as the program holds it; started before anything is measured.
TSpiSandbox* g_host = nullptr;

// Processor time of this process and of the helper's threads, in seconds.
double CpuSeconds() {
  timespec own;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &own);
  double seconds = double(own.tv_sec) + double(own.tv_nsec) * 1e-9;
  const pid_t helper = g_host ? g_host->HelperPid() : -1;
  if (helper <= 0) return seconds;
  const std::string tasks = "/proc/" + std::to_string(helper) + "/task";
  if (DIR* dir = opendir(tasks.c_str())) {
    while (const dirent* task = readdir(dir)) {
      if (task->d_name[0] == '.') continue;
      unsigned long long ns = 0;
      std::ifstream(tasks + "/" + task->d_name + "/schedstat") >> ns;  // time run, in ns
      seconds += double(ns) * 1e-9;
    }
    closedir(dir);
  }
  return seconds;
}

// Runs one iteration's work and books the processor time it took.
template <typename Work>
void Timed(benchmark::State& state, Work work) {
  for (auto _ : state) {
    const double start = CpuSeconds();
    work();
    state.SetIterationTime(CpuSeconds() - start);
  }
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// What loading a file asks of the host: choose the reader, decode into a bitmap.
void DecodeThroughHost(const std::string& file) {
  if (!g_host->SelectPlugin(file) || !g_host->DecodePicture()) throw std::runtime_error("no plug-in decoded " + file);
  benchmark::DoNotOptimize(g_host->Bitmap().Image().constBits());
}

// The plug-in's exports alone, in this process, as the host calls them: shows how the
// time splits between plug-in and host.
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
  Timed(state, [] {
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
  });
}

void BM_TiffPlugin(benchmark::State& state) {
  Timed(state, [] { DecodeThroughHost(g_tiff); });
}

void BM_TiffExports(benchmark::State& state) {
  Timed(state, [] { DecodeThroughExports("tiff", g_tiff); });
}

void BM_WebpFloor(benchmark::State& state) {
  Timed(state, [] {
    const std::vector<uint8_t> bytes = ReadFile(g_webp);
    int w = 0, h = 0;
    uint8_t* pixels = WebPDecodeRGB(bytes.data(), bytes.size(), &w, &h);
    if (!pixels) throw std::runtime_error("libwebp failed");
    benchmark::DoNotOptimize(pixels);
    WebPFree(pixels);
  });
}

void BM_WebpPlugin(benchmark::State& state) {
  Timed(state, [] { DecodeThroughHost(g_webp); });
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
  Timed(state, [] { DecodeThroughExports("webp", g_webp); });
}

}  // namespace

BENCHMARK(BM_TiffFloor)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
BENCHMARK(BM_TiffPlugin)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
BENCHMARK(BM_TiffExports)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
BENCHMARK(BM_WebpFloor)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_WebpPlugin)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_WebpExports)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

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
  TSpiSandbox host(LUMESA_SPI_HELPER);
  if (!host.LoadPlugins(LUMESA_SPI_DIR)) throw std::runtime_error("the helper loaded no plug-in");
  g_host = &host;
  BenchRun run(argc, argv);
  ReportRatio("spi_tiff_24mp", run.Seconds("BM_TiffPlugin") / run.Seconds("BM_TiffFloor"));
  ReportRatio("spi_webp_24mp", run.Seconds("BM_WebpPlugin") / run.Seconds("BM_WebpFloor"));
  QDir(dir).removeRecursively();
  return 0;
}
