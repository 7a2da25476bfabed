// SPDX-License-Identifier: GPL-3.0-or-later
// The formats behind the seam: what each writes decodes back to the picture, the same
// bytes whoever asks, the slider's mapping onto each library, and the refusals.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "Format.h"
#include "JpegCodec.h"
#include "MadeProfiles.h"

namespace {

using formats::Kind;

// Smooth ramps with a sharp edge and odd sides, so that chroma subsampling and
// partial blocks are both met.
QImage Picture(int width = 61, int height = 47) {
  QImage picture(width, height, QImage::Format_BGR888);
  // The ramps stop short of 255: at width 61 the last column has red 60 * 255 / 61 = 250. Blue
  // jumps from 40 to 200 at column 30, which makes the sharp edge.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      picture.setPixelColor(x, y, QColor(x * 255 / width, y * 255 / height, x < width / 2 ? 40 : 200));
  return picture;
}

// The mean absolute difference per channel, on the 0 to 255 scale: pictures that differ by 3 in
// every channel of every pixel give 3.0. The loops follow the size of a, so b must be at least as
// large, and a must not be empty or the division is by zero.
double MeanError(const QImage& a, const QImage& b) {
  double sum = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
      sum += std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) + std::abs(p.blue() - q.blue());
    }
  return sum / (3.0 * a.width() * a.height());
}

// Sets only the kind and the quality. All else keeps its default, which matters because a choice
// that belongs to another format is refused.
formats::Options OptionsFor(Kind kind, int quality = 90) {
  formats::Options options;
  options.kind = kind;
  options.quality = quality;
  return options;
}

std::vector<uint8_t> EncodeAs(Kind kind, const QImage& picture, int quality = 90) {
  return formats::FormatOf(kind).Encode(picture, OptionsFor(kind, quality));
}

TEST(Formats, EachRoundTripsThroughItsOwnDecoderAndQualityDecidesTheSize) {
  const QImage picture = Picture();
  for (Kind kind : formats::kKinds) {
    const formats::Format& format = formats::FormatOf(kind);
    SCOPED_TRACE(format.Name());
    const std::vector<uint8_t> fine = EncodeAs(kind, picture, 90);
    const formats::Decoded decoded = format.Decode(fine.data(), fine.size());
    // Asserted because MeanError reads the decoded picture at the original's coordinates.
    ASSERT_EQ(decoded.picture.size(), picture.size());
    EXPECT_EQ(decoded.picture.format(), QImage::Format_BGR888);
    EXPECT_TRUE(decoded.icc.empty());
    EXPECT_LT(MeanError(picture, decoded.picture), 3.0);
    const std::vector<uint8_t> coarse = EncodeAs(kind, picture, 20);
    // Quality 20 must give both a smaller file and a larger error than 90, so a quality that is
    // ignored or runs backwards fails on either count.
    EXPECT_LT(coarse.size(), fine.size());
    EXPECT_GT(MeanError(picture, format.Decode(coarse.data(), coarse.size()).picture),
              MeanError(picture, decoded.picture));
  }
}

TEST(Formats, JpegThroughTheSeamWritesTheEncodersOwnBytes) {
  const QImage picture = Picture();
  for (jpegcodec::Encoder encoder : {jpegcodec::Encoder::Standard, jpegcodec::Encoder::Compact}) {
    formats::Options options = OptionsFor(Kind::Jpeg, 77);
    options.jpeg.encoder = encoder;
    options.jpeg.subsampling = jpegcodec::Subsampling::S444;
    // The quality inside the JPEG options is still the default here. The outer options carry 77,
    // and the bytes agree only if the seam passes that one on to the encoder.
    jpegcodec::Options direct = options.jpeg;
    direct.quality = 77;
    EXPECT_EQ(formats::FormatOf(Kind::Jpeg).Encode(picture, options), jpegcodec::Encode(picture, direct));
  }
}

// The file a library's own tool writes from a PNG with these arguments; empty when
// the tool is missing or fails.
std::vector<uint8_t> ToolOutput(const char* tool, const QImage& picture, const QStringList& args) {
  const QString program = QStandardPaths::findExecutable(tool);
  QTemporaryDir folder;
  if (program.isEmpty() || !folder.isValid()) return {};
  const QString input = folder.filePath("in.png"), output = folder.filePath("out");
  // PNG is lossless, so the tool starts from the very pixels that the format under test is given.
  if (!picture.convertToFormat(QImage::Format_RGB888).save(input, "PNG")) return {};
  QProcess process;
  // The arguments are copied first, since replaceInStrings changes the list it is called on. IN
  // and OUT in them become the two paths.
  process.start(program, QStringList(args).replaceInStrings("IN", input).replaceInStrings("OUT", output));
  // A tool that does not start, runs beyond 60 seconds or returns an error code counts as no
  // output.
  if (!process.waitForFinished(60000) || process.exitCode() != 0) return {};
  QFile file(output);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = file.readAll();
  return {bytes.begin(), bytes.end()};
}

TEST(Formats, WriteTheBytesOfEachLibrarysOwnToolForTheSameChoices) {
  const QImage picture = Picture(300, 280);
  struct Case {
    Kind kind;
    int quality;
    const char* tool;
    QStringList args;
  };
  // The tools take their own units, so each row restates the slider's value: AVIF quality 47 is
  // quantizer 33, from (100 - 47) * 63 / 100 = 33.39 rounded, and JPEG XL quality 20 is distance
  // 7.4. The method, speed and effort given here have to match the defaults, as EncodeAs leaves
  // them unset.
  const Case cases[] = {
      {Kind::Webp, 63, "cwebp", {"-quiet", "-q", "63", "-m", "4", "IN", "-o", "OUT"}},
      {Kind::Avif, 47, "avifenc", {"-s", "6", "-j", "4", "--min", "33", "--max", "33", "-y", "444", "IN", "OUT"}},
      {Kind::Jxl, 20, "cjxl", {"IN", "OUT", "--quiet", "-d", "7.4", "-e", "7"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool);
    const std::vector<uint8_t> theirs = ToolOutput(c.tool, picture, c.args);
    // A missing tool fails the test instead of passing unnoticed, and the remaining tools are
    // still compared.
    if (theirs.empty()) {
      ADD_FAILURE() << c.tool << " is missing or failed";
      continue;
    }
    EXPECT_EQ(EncodeAs(c.kind, picture, c.quality), theirs);
  }
}

TEST(Formats, TheSameBytesOnEveryEncodeWhateverThreadAsks) {
  // Larger than one of libjxl's groups, so that its runner shares the work out.
  const QImage picture = Picture(300, 280);
  for (Kind kind : {Kind::Webp, Kind::Avif, Kind::Jxl}) {
    SCOPED_TRACE(formats::FormatOf(kind).Name());
    const std::vector<uint8_t> first = EncodeAs(kind, picture);
    std::vector<uint8_t> again[3];
    std::vector<std::thread> callers;
    // All three threads encode at once through the same kind of format, each into its own element.
    // The elements outlive the threads and are read only after the joins, so no lock is needed.
    for (auto& bytes : again) callers.emplace_back([&bytes, kind, &picture] { bytes = EncodeAs(kind, picture); });
    for (std::thread& caller : callers) caller.join();
    for (const auto& bytes : again) EXPECT_EQ(bytes, first);
  }
}

TEST(Formats, TheSliderMapsAsEachLibrarysToolReadsIt) {
  struct Row {
    int quality;
    int avifQuantizer;
    double jxlDistance;
  };
  // The quantizers agree with (100 - quality) * 63 / 100 rounded: 75 gives 15.75, so 16. The
  // distances fall on 0.1 + 0.09 * (100 - quality) down to quality 30, so 90 gives 1.0. Below that
  // they follow 6.4 + 2.5^((30 - quality) / 5) / 6.25, up to a cap of 25: quality 5 gives 22.025,
  // while 4 would give about 25.2 and is held at 25.
  const Row rows[] = {{100, 0, 0.1},   {90, 6, 1.0},  {75, 16, 2.35},          {50, 32, 4.6},
                      {30, 44, 6.4},   {20, 50, 7.4}, {5, 60, 6.4 + 97.65625 / 6.25},
                      {4, 60, 25.0},   {1, 62, 25.0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.quality);
    EXPECT_EQ(formats::WebpQuality(row.quality), float(row.quality));
    EXPECT_EQ(formats::AvifQuantizer(row.quality), row.avifQuantizer);
    EXPECT_NEAR(formats::JxlDistance(row.quality), row.jxlDistance, 1e-4);
  }
}

TEST(Formats, RefusesWhatTheFormatCannotHoldAndChoicesOfAnother) {
  struct Case {
    const char* name;
    Kind kind;
    QSize size;
    void (*set)(formats::Options&);
    const char* says;
  };
  // The oversized pictures are one pixel beyond the limit that the message must name. The others
  // are small enough to pass, so only the option changed by the function can be the cause.
  const Case cases[] = {
      {"webp too wide", Kind::Webp, {16384, 1}, [](formats::Options&) {}, "16383"},
      {"avif too tall", Kind::Avif, {1, 65537}, [](formats::Options&) {}, "65536"},
      {"jxl too wide", Kind::Jxl, {262145, 1}, [](formats::Options&) {}, "262144"},
      {"method on avif", Kind::Avif, {8, 8}, [](formats::Options& o) { o.webpMethod = 4; }, "WebP method"},
      {"speed on jpeg", Kind::Jpeg, {8, 8}, [](formats::Options& o) { o.avifSpeed = 6; }, "AVIF speed"},
      {"subsampling on jxl", Kind::Jxl, {8, 8},
       [](formats::Options& o) { o.avifSubsampling = jpegcodec::Subsampling::S420; }, "AVIF subsampling"},
      {"progressive on webp", Kind::Webp, {8, 8}, [](formats::Options& o) { o.jpeg.progressive = true; },
       "JPEG encoder choice"},
      {"effort out of range", Kind::Jxl, {8, 8}, [](formats::Options& o) { o.jxlEffort = 10; }, "1..9"},
      {"quality zero", Kind::Webp, {8, 8}, [](formats::Options& o) { o.quality = 0; }, "1..100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The pixels are left unset, since the refusal has to come before any of them matter.
    const QImage picture(c.size, QImage::Format_BGR888);
    // The case's change comes after the defaults, so that quality 0 replaces the 90 set here.
    formats::Options options = OptionsFor(c.kind);
    c.set(options);
    const formats::Format& format = formats::FormatOf(c.kind);
    // Refusal gives the reason as text, empty when there is none, and Encode must throw for the
    // same picture and options.
    EXPECT_NE(format.Refusal(picture, options).find(c.says), std::string::npos) << format.Refusal(picture, options);
    EXPECT_THROW(format.Encode(picture, options), formats::Error);
  }
  // The largest WebP is still written.
  EXPECT_EQ(formats::FormatOf(Kind::Webp).Refusal(QImage(16383, 1, QImage::Format_BGR888), OptionsFor(Kind::Webp)), "");
}

TEST(Formats, CarryTheSourcesProfileExifAndXmp) {
  size_t iccSize = 0;
  unsigned char* made =
      lumesa_make_rgb_profile(&lumesa_adobe_rgb, LUMESA_CURVE_GAMMA, LUMESA_ADOBE_RGB_GAMMA, "Adobe RGB", &iccSize);
  ASSERT_TRUE(made);
  auto markers = std::make_shared<jpegcodec::Markers>();
  // The profile comes from a C function as memory the caller has to free, so it is copied into the
  // markers first.
  markers->icc.assign(made, made + iccSize);
  std::free(made);
  // An EXIF of one empty directory, as JPEG's marker holds it.
  const uint8_t tiff[] = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0};
  markers->exif = {'E', 'x', 'i', 'f', 0, 0};
  markers->exif.insert(markers->exif.end(), std::begin(tiff), std::end(tiff));
  const std::string packet = "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>";
  const std::string xmpNamespace = "http://ns.adobe.com/xap/1.0/";
  markers->xmp.assign(xmpNamespace.begin(), xmpNamespace.end());
  // In a JPEG marker a null byte separates the namespace from the packet.
  markers->xmp.push_back(0);
  markers->xmp.insert(markers->xmp.end(), packet.begin(), packet.end());

  const QImage picture = Picture();
  for (Kind kind : {Kind::Webp, Kind::Avif, Kind::Jxl}) {
    const formats::Format& format = formats::FormatOf(kind);
    SCOPED_TRACE(format.Name());
    formats::Options options = OptionsFor(kind);
    options.markers = markers;
    const std::vector<uint8_t> bytes = format.Encode(picture, options);
    // Searching the raw file works only while the block is stored uncompressed. The search leaves
    // out the six-byte JPEG prefix, so it holds whether or not a format keeps that.
    const auto at = std::search(bytes.begin(), bytes.end(), std::begin(tiff), std::end(tiff));
    EXPECT_NE(at, bytes.end()) << "no EXIF";
    // The packet alone, its JPEG namespace left behind.
    const auto xmp = std::search(bytes.begin(), bytes.end(), packet.begin(), packet.end());
    ASSERT_NE(xmp, bytes.end()) << "no XMP";
    EXPECT_EQ(std::search(bytes.begin(), bytes.end(), xmpNamespace.begin(), xmpNamespace.end()), bytes.end());
    // Pixels come back in the profile they were given in, those coded in XYB too.
    const formats::Decoded decoded = format.Decode(bytes.data(), bytes.size());
    EXPECT_EQ(decoded.icc, markers->icc);
    EXPECT_LT(MeanError(picture, decoded.picture), 3.0);
  }
}

TEST(Formats, DamagedBytesAreAnErrorNotACrash) {
  const QImage picture = Picture();
  for (Kind kind : formats::kKinds) {
    const formats::Format& format = formats::FormatOf(kind);
    SCOPED_TRACE(format.Name());
    std::vector<uint8_t> bytes = EncodeAs(kind, picture);
    // The first third keeps the start of the file, so the decoder meets a plausible beginning and
    // then runs out of data.
    bytes.resize(bytes.size() / 3);
    // Gives the decoder a valid pointer with a length of zero, so the length alone has to cause
    // the error.
    const uint8_t nothing[1] = {0};
    EXPECT_THROW(format.Decode(nothing, 0), formats::Error);
    // This comes after the check on empty input, which JPEG has to refuse like the others.
    if (kind == Kind::Jpeg) continue;  // JPEG shows what a cut file still holds
    EXPECT_THROW(format.Decode(bytes.data(), bytes.size()), formats::Error);
  }
}

}  // namespace
