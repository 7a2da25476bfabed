// SPDX-License-Identifier: GPL-3.0-or-later
#include "ColourFixtures.h"

#include <algorithm>
#include <array>
#include <iterator>

#include <lcms2.h>
#include <zlib.h>

#include "TestFiles.h"

namespace colourtest {

namespace {

// Builds ICC profiles with lcms2 and PNG chunks byte by byte, both as plain byte vectors. Each
// profile function makes a profile handle and ends in Save, which takes the handle over, closes it
// and returns the serialized bytes, or an empty vector if the handle is null or saving fails. Tone
// curves are not closed with the profile, so whoever holds one frees it after Save. PngChunk
// frames data with its length and CRC, and WritePngWithChunks splices such chunks into a freshly
// saved picture.
std::vector<uint8_t> Save(cmsHPROFILE profile, const char* description) {
  std::vector<uint8_t> bytes;
  if (!profile) return bytes;
  if (description) {
    cmsMLU* text = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(text, "en", "US", description);
    // cmsWriteTag stores its own copy, so the text can be freed straight after.
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, text);
    cmsMLUfree(text);
  }
  cmsUInt32Number size = 0;
  // The first call, without a buffer, only finds the size; the second fills the buffer.
  if (cmsSaveProfileToMem(profile, nullptr, &size)) {
    bytes.resize(size);
    if (!cmsSaveProfileToMem(profile, bytes.data(), &size)) bytes.clear();
  }
  cmsCloseProfile(profile);
  return bytes;
}

// Takes ownership of curve, which serves all three channels and is therefore freed once.
std::vector<uint8_t> Rgb(cmsCIExyY white, cmsCIExyYTRIPLE primaries, cmsToneCurve* curve, const char* description) {
  cmsToneCurve* curves[3] = {curve, curve, curve};
  std::vector<uint8_t> bytes = Save(cmsCreateRGBProfile(&white, &primaries, curves), description);
  cmsFreeToneCurve(curve);
  return bytes;
}

const cmsCIExyY kD65 = {0.3127, 0.3290, 1.0};

}  // namespace

namespace {
// A corner of the CMYK profile's table: the Lab of its inks (0 = none, 65535 = full).
int CmykCorner(const cmsUInt16Number in[], cmsUInt16Number out[], void* toLab) {
  cmsCIELab lab;
  // Exact comparison is enough, because a table with two grid points per ink is sampled only at 0
  // and 65535.
  if (in[0] == 0xffff && in[1] == 0 && in[2] == 0 && in[3] == 0) {
    lab = {kCmykCyanLab[0], kCmykCyanLab[1], kCmykCyanLab[2]};
  } else {
    // Black scales what the other inks leave: full magenta alone gives RGB 1, 0, 1, and any corner
    // with full black gives 0, 0, 0.
    const double k = 1 - in[3] / 65535.0;
    const double rgb[3] = {(1 - in[0] / 65535.0) * k, (1 - in[1] / 65535.0) * k, (1 - in[2] / 65535.0) * k};
    cmsDoTransform(static_cast<cmsHTRANSFORM>(toLab), rgb, &lab, 1);
  }
  // Version 4 encoding: L 55 becomes 55 × 655.35, about 36044, and a -37 becomes (-37 + 128) × 257
  // = 23387.
  cmsFloat2LabEncoded(out, &lab);
  return 1;
}
}  // namespace

std::vector<uint8_t> CmykProfile() {
  cmsHPROFILE srgb = cmsCreate_sRGBProfile(), labProfile = cmsCreateLab4Profile(nullptr);
  cmsHTRANSFORM toLab = cmsCreateTransform(srgb, TYPE_RGB_DBL, labProfile, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
  cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
  cmsSetProfileVersion(profile, 4.3);
  cmsSetDeviceClass(profile, cmsSigInputClass);
  cmsSetColorSpace(profile, cmsSigCmykData);
  cmsSetPCS(profile, cmsSigLabData);
  cmsPipeline* lut = cmsPipelineAlloc(nullptr, 4, 3);
  // Two grid points for each of four inks make 16 corners of three values; colours between them
  // are interpolated.
  cmsStage* table = cmsStageAllocCLut16bit(nullptr, 2, 4, 3, nullptr);
  // Sampling calls CmykCorner for each corner with toLab as its cargo, so the transform must live
  // until this returns.
  cmsStageSampleCLut16bit(table, CmykCorner, toLab, 0);
  // The table alone is no sequence a version 4 profile can store: curves go around it.
  cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocToneCurves(nullptr, 4, nullptr));
  // The pipeline now owns the table and frees it along with itself.
  cmsPipelineInsertStage(lut, cmsAT_END, table);
  cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
  // The tag keeps a duplicate of the pipeline, which is why lut can be freed before the profile is
  // saved.
  cmsWriteTag(profile, cmsSigAToB0Tag, lut);
  cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
  cmsPipelineFree(lut);
  cmsDeleteTransform(toLab);
  cmsCloseProfile(labProfile);
  cmsCloseProfile(srgb);
  return Save(profile, "CMYK ink");
}

std::vector<uint8_t> SrgbProfile() { return Save(cmsCreate_sRGBProfile(), nullptr); }

std::vector<uint8_t> DisplayP3Profile() {
  // Order is g, a, b, c, d for lcms2's type 4: (a·x + b)^g from d upwards, c·x below. So 0.02
  // takes the straight part and gives 0.02 / 12.92, about 0.00155.
  const double srgbCurve[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
  return Rgb(kD65, {{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}},
             cmsBuildParametricToneCurve(nullptr, 4, srgbCurve), "Display P3");
}

std::vector<uint8_t> AdobeRgbProfile() {
  // 563 / 256 is 2.19921875, which a profile's 8.8 fixed-point gamma holds exactly.
  return Rgb(kD65, {{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}}, cmsBuildGamma(nullptr, 563.0 / 256),
             "Adobe RGB (1998)");
}

std::vector<uint8_t> ProPhotoProfile() {
  // The white point here is D50, not kD65 as in the other RGB profiles.
  return Rgb({0.3457, 0.3585, 1}, {{0.7347, 0.2653, 1}, {0.1596, 0.8404, 1}, {0.0366, 0.0001, 1}},
             cmsBuildGamma(nullptr, 1.8), "ProPhoto RGB");
}

std::vector<uint8_t> GreyGamma22Profile() {
  cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
  std::vector<uint8_t> bytes = Save(cmsCreateGrayProfile(cmsD50_xyY(), curve), "Grey gamma 2.2");
  cmsFreeToneCurve(curve);
  return bytes;
}

std::vector<uint8_t> AbstractProfile() { return Save(cmsCreateLab4Profile(nullptr), "Lab"); }

namespace {
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  // Highest byte first, as PNG stores integers: 45455 is 0xB18F and becomes 00 00 B1 8F.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}
}  // namespace

// The length counts the data alone, while the CRC covers type and data but not the length. type
// must have at least four characters; exactly four are read.
std::vector<uint8_t> PngChunk(const char* type, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> chunk;
  Put32(chunk, static_cast<uint32_t>(data.size()));
  chunk.insert(chunk.end(), type, type + 4);
  chunk.insert(chunk.end(), data.begin(), data.end());
  const uLong crc = crc32(crc32(0, reinterpret_cast<const Bytef*>(type), 4), data.data(), uInt(data.size()));
  Put32(chunk, static_cast<uint32_t>(crc));
  return chunk;
}

std::vector<uint8_t> Be32s(std::initializer_list<uint32_t> values) {
  std::vector<uint8_t> out;
  for (uint32_t v : values) Put32(out, v);
  return out;
}

void WritePngWithChunks(const std::string& path, const std::vector<std::vector<uint8_t>>& chunks, int width,
                        int height) {
  SaveImage(MakeTestImage(width, height), path, "PNG");
  std::vector<uint8_t> png = ReadBytes(path);
  // The signature takes 8 bytes and IHDR 4 + 4 + 13 + 4 = 25, so insertion starts at offset 33,
  // ahead of the image data, where colour chunks must stand.
  auto at = png.begin() + 8 + 25;  // signature, IHDR
  // insert may reallocate, so the position is taken from its result and moved past the new chunk,
  // which also keeps the chunks in the order given.
  for (const auto& chunk : chunks) at = png.insert(at, chunk.begin(), chunk.end()) + long(chunk.size());
  WriteBytes(path, png);
}

colour::PngColourChunks AdobeGammaChunks(uint32_t gamma, bool withChrm) {
  colour::PngColourChunks chunks;
  chunks.gamma = gamma;
  if (withChrm) {
    std::array<uint32_t, 8> chrm;
    std::copy(std::begin(kAdobeChromaticities), std::end(kAdobeChromaticities), chrm.begin());
    chunks.chrm = chrm;
  }
  return chunks;
}

std::vector<uint8_t> AdobeChrmChunk() {
  std::vector<uint8_t> data;
  for (const uint32_t v : kAdobeChromaticities)
    for (int shift = 24; shift >= 0; shift -= 8) data.push_back(static_cast<uint8_t>(v >> shift));
  // Eight values of four bytes make 32 bytes of data, in the order white point, red, green, blue.
  return PngChunk("cHRM", data);
}

}  // namespace colourtest
