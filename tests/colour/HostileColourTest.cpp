// SPDX-License-Identifier: GPL-3.0-or-later
// Colour descriptions that cannot be used as found: each falls back to sRGB with a note
// saying why, and the profile a JPEG made from the picture carries is the one the
// preview uses (none where the picture shows as sRGB). A profile that does not fit the
// picture's channels is never used; a grey one keeps its curve in an RGB profile.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <zlib.h>

#include "ColourFixtures.h"
#include "ColourSpace.h"
#include "ReadPicture.h"
#include "Rsub.h"
#include "SourceMetadata.h"
#include "TestFiles.h"

namespace {

using colour::Note;
using namespace colourtest;

void Shell(const std::string& command) {
  if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

// A JPEG of the test picture (grey: one component; cmyk: four) with the profile in
// APP2 parts, given as (sequence number, count) in the order stored.
std::vector<uint8_t> JpegWithParts(const std::string& path, const std::vector<uint8_t>& profile,
                                   const std::vector<std::pair<int, int>>& parts, const char* kind = "rgb") {
  const QImage picture = MakeTestImage(9, 8);
  if (std::string(kind) == "cmyk") {
    const std::string png = SaveImage(picture, path + ".png", "PNG");
    Shell("convert '" + png + "' -colorspace CMYK -quality 95 '" + path + "'");
  } else {
    SaveImage(std::string(kind) == "grey" ? picture.convertToFormat(QImage::Format_Grayscale8) : picture, path,
              "JPEG");
  }
  std::vector<uint8_t> jpeg = ReadBytes(path);
  std::vector<uint8_t> segments;
  const int count = parts.empty() ? 1 : parts[0].second;
  const size_t step = (profile.size() + count - 1) / count;
  for (const auto& [number, total] : parts) {
    const size_t from = std::min(profile.size(), step * (number - 1));
    const size_t to = std::min(profile.size(), from + step);
    const size_t length = 2 + 14 + (to - from);
    const uint8_t head[] = {0xFF, 0xE2, uint8_t(length >> 8), uint8_t(length)};
    segments.insert(segments.end(), head, head + 4);
    const char name[] = "ICC_PROFILE";
    segments.insert(segments.end(), name, name + sizeof name);
    segments.push_back(uint8_t(number));
    segments.push_back(uint8_t(total));
    segments.insert(segments.end(), profile.begin() + long(from), profile.begin() + long(to));
  }
  jpeg.insert(jpeg.begin() + 2, segments.begin(), segments.end());
  WriteBytes(path, jpeg);
  return jpeg;
}

// An iCCP chunk: name, compression method, the compressed profile.
std::vector<uint8_t> Iccp(const std::string& name, uint8_t method, const std::vector<uint8_t>& profile) {
  std::vector<uint8_t> data(name.begin(), name.end());
  data.push_back(0);
  data.push_back(method);
  uLongf size = compressBound(uLong(profile.size()));
  std::vector<uint8_t> packed(size);
  compress(packed.data(), &size, profile.data(), uLong(profile.size()));
  data.insert(data.end(), packed.begin(), packed.begin() + long(size));
  return PngChunk("iCCP", data);
}

std::vector<uint8_t> WithDeclaredSize(std::vector<uint8_t> profile, uint32_t size) {
  profile[0] = uint8_t(size >> 24), profile[1] = uint8_t(size >> 16), profile[2] = uint8_t(size >> 8);
  profile[3] = uint8_t(size);
  return profile;
}

std::vector<uint8_t> TagsPastTheEnd(std::vector<uint8_t> profile) {
  profile[132 + 4] = 0x7F;  // the first tag's offset
  return profile;
}

std::vector<uint8_t> Garbage() {
  std::vector<uint8_t> bytes(600);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 37 + 11);
  return bytes;
}

colour::ColourSpace ReadColour(const std::string& path) {
  TSpiload noPlugins;
  PictureFile picture;
  if (!ReadPictureFile(path, noPlugins, picture)) throw std::runtime_error("not read: " + path);
  return picture.colour;
}

struct Case {
  const char* file;
  std::function<void(const std::string&)> write;
  Note note;
  bool srgb;  // shown as sRGB
};

const std::vector<std::pair<int, int>> kInOrder = {{1, 3}, {2, 3}, {3, 3}};

TEST(HostileColour, EachFallbackNamesItsReasonAndTheJpegAgrees) {
  const std::vector<uint8_t> p3 = DisplayP3Profile();
  const Case cases[] = {
      {"parts.jpg", [&](auto& p) { JpegWithParts(p, p3, kInOrder); }, Note::None, false},
      {"parts-out-of-order.jpg", [&](auto& p) { JpegWithParts(p, p3, {{3, 3}, {1, 3}, {2, 3}}); }, Note::None,
       false},
      {"part-missing.jpg", [&](auto& p) { JpegWithParts(p, p3, {{1, 3}, {3, 3}}); }, Note::ProfileParts, true},
      {"part-twice.jpg", [&](auto& p) { JpegWithParts(p, p3, {{1, 3}, {2, 3}, {2, 3}, {3, 3}}); },
       Note::ProfileParts, true},
      {"part-beyond-count.jpg", [&](auto& p) { JpegWithParts(p, p3, {{1, 2}, {3, 2}}); }, Note::ProfileParts, true},
      {"truncated.jpg", [&](auto& p) { JpegWithParts(p, std::vector<uint8_t>(p3.begin(), p3.begin() + 300), {{1, 1}}); },
       Note::DamagedProfile, true},
      {"declared-larger.jpg", [&](auto& p) { JpegWithParts(p, WithDeclaredSize(p3, 900000), {{1, 1}}); },
       Note::DamagedProfile, true},
      {"tags-past-end.jpg", [&](auto& p) { JpegWithParts(p, TagsPastTheEnd(p3), {{1, 1}}); }, Note::DamagedProfile,
       true},
      {"garbage.jpg", [&](auto& p) { JpegWithParts(p, Garbage(), {{1, 1}}); }, Note::DamagedProfile, true},
      {"lab.jpg", [&](auto& p) { JpegWithParts(p, AbstractProfile(), {{1, 1}}); }, Note::UnusableProfile, true},
      {"cmyk-profile-on-rgb.jpg", [&](auto& p) { JpegWithParts(p, CmykProfile(), {{1, 1}}); }, Note::WrongChannels,
       true},
      {"grey-profile-on-rgb.jpg", [&](auto& p) { JpegWithParts(p, GreyGamma22Profile(), {{1, 1}}); },
       Note::WrongChannels, true},
      {"rgb-profile-on-cmyk.jpg", [&](auto& p) { JpegWithParts(p, p3, {{1, 1}}, "cmyk"); }, Note::WrongChannels,
       true},
      {"grey-profile-on-grey.jpg", [&](auto& p) { JpegWithParts(p, GreyGamma22Profile(), {{1, 1}}, "grey"); },
       Note::None, false},
      {"gama-0.png", [](auto& p) { WritePngWithChunks(p, {PngChunk("gAMA", Be32s({0}))}); }, Note::BadChunks, true},
      {"gama-1.png", [](auto& p) { WritePngWithChunks(p, {PngChunk("gAMA", Be32s({1}))}); }, Note::BadChunks, true},
      {"gama-max.png", [](auto& p) { WritePngWithChunks(p, {PngChunk("gAMA", Be32s({0xFFFFFFFF}))}); },
       Note::BadChunks, true},
      {"short-cicp.png", [](auto& p) { WritePngWithChunks(p, {PngChunk("cICP", {12, 13, 0})}); }, Note::BadChunks,
       true},
      {"iccp-method-1.png", [&](auto& p) { WritePngWithChunks(p, {Iccp("P3", 1, p3)}); }, Note::BadIccpChunk, true},
      // No name, as some writers give it: the profile is whole, shown and written.
      {"iccp-no-name.png", [&](auto& p) { WritePngWithChunks(p, {Iccp("", 0, p3)}); }, Note::None, false},
      {"iccp-cut.png",
       [&](auto& p) {
         std::vector<uint8_t> chunk = Iccp("P3", 0, p3);
         chunk.resize(chunk.size() / 2);
         const std::vector<uint8_t> data(chunk.begin() + 8, chunk.end());
         WritePngWithChunks(p, {PngChunk("iCCP", data)});
       },
       Note::BadIccpChunk, true},
      {"iccp-cmyk.png", [&](auto& p) { WritePngWithChunks(p, {Iccp("CMYK", 0, CmykProfile())}); },
       Note::WrongChannels, true},
      {"iccp.png", [&](auto& p) { WritePngWithChunks(p, {Iccp("P3", 0, p3)}); }, Note::None, false},
      // Beyond any real profile: a zlib stream that inflates past 64 MB.
      {"iccp-huge.png",
       [&](auto& p) {
         std::vector<uint8_t> huge = p3;
         huge.resize((size_t{64} << 20) + 4096);
         WritePngWithChunks(p, {Iccp("P3", 0, huge)});
       },
       Note::ProfileTooLarge, true},
  };
  ScratchDir files;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = files.File(c.file);
    c.write(path);
    const colour::ColourSpace space = ReadColour(path);
    EXPECT_EQ(space.GetNote(), c.note) << colour::Describe(space.GetNote());
    EXPECT_EQ(space.IsSrgb(), c.srgb) << space.Name();
    // Whatever the metadata setting, the JPEG carries a profile exactly when the
    // preview converts, and then the one it converts with.
    for (const bool carry : {false, true}) {
      const metadata::EncoderMarkers markers = metadata::WithColourProfile(
          metadata::MakeMarkers(metadata::ReadSourceMetadata(path), carry), space.ProfileToWrite(carry));
      const std::vector<uint8_t> written = markers.markers ? markers.markers->icc : std::vector<uint8_t>();
      EXPECT_EQ(written.empty(), c.srgb) << "carry " << carry;
      if (!c.srgb && space.Channels() == 3) EXPECT_EQ(written, space.Profile());
    }
  }
}

// A grey picture's JPEG has three channels; its profile is an RGB one that shows each
// grey level as the grey profile does.
TEST(HostileColour, GreyProfileBecomesAnRgbProfileWithItsCurve) {
  const colour::ColourSpace grey = colour::ColourSpace::FromIcc(GreyGamma22Profile());
  ASSERT_EQ(grey.Channels(), 1);
  const std::vector<uint8_t> embedded = grey.ProfileToEmbed();
  ASSERT_GE(embedded.size(), 132u);
  EXPECT_EQ(std::string(embedded.begin() + 16, embedded.begin() + 20), "RGB ");
  const colour::ColourSpace rgb = colour::ColourSpace::FromIcc(embedded);
  ASSERT_EQ(rgb.Channels(), 3);
  for (int v = 0; v < 256; v += 5) {
    SCOPED_TRACE(v);
    const uint8_t level = uint8_t(v), bgr[3] = {level, level, level};
    uint8_t viaGrey[3], viaRgb[3];
    ASSERT_TRUE(grey.ToSrgb8(colour::Layout::Grey8, &level, 1, viaGrey, 3, 1, 1));
    ASSERT_TRUE(rgb.ToSrgb8(colour::Layout::Bgr8, bgr, 3, viaRgb, 3, 1, 1));
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(viaRgb[c], viaGrey[c], 1);
  }
}

}  // namespace
