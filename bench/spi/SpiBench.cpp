// Decoding a 24-megapixel TIFF and WebP through the shipped plug-ins, each against the
// library's own decode of the same file into memory, measured in the same run.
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
#include "SpiApi.h"

namespace {

std::string g_tiff, g_webp;

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

struct Plugin {
  void* module = nullptr;
  SPI_GetPictureInfo getPictureInfo = nullptr;
  SPI_GetPicture getPicture = nullptr;
  explicit Plugin(const std::string& name) {
    const std::string path = std::string(LUMESA_SPI_DIR) + "/" + name + ".spi";
    module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) throw std::runtime_error(dlerror());
    getPictureInfo = reinterpret_cast<SPI_GetPictureInfo>(dlsym(module, "GetPictureInfo"));
    getPicture = reinterpret_cast<SPI_GetPicture>(dlsym(module, "GetPicture"));
  }
  // What the host asks of a plug-in for one picture.
  void Decode(const std::string& file) const {
    PictureInfo info{};
    HLOCAL header = nullptr, bits = nullptr;
    if (getPictureInfo(file.c_str(), 0, 0, &info) != SPI_SUCCESS ||
        getPicture(file.c_str(), 0, 0, &header, &bits, nullptr, 0) != SPI_SUCCESS)
      throw std::runtime_error("plug-in refused " + file);
    std::free(info.hInfo);
    benchmark::DoNotOptimize(bits);
    std::free(header);
    std::free(bits);
  }
};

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
  static const Plugin plugin("tiff");
  for (auto _ : state) plugin.Decode(g_tiff);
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
  static const Plugin plugin("webp");
  for (auto _ : state) plugin.Decode(g_webp);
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

}  // namespace

BENCHMARK(BM_TiffFloor)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_TiffPlugin)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_WebpFloor)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WebpPlugin)->Unit(benchmark::kMillisecond)->Iterations(3);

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
