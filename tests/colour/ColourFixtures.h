// SPDX-License-Identifier: GPL-3.0-or-later
// ICC profiles made with lcms2 for the colour tests: the spaces photographs come in.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "ColourSpace.h"

namespace colourtest {

std::vector<uint8_t> SrgbProfile();
std::vector<uint8_t> DisplayP3Profile();
std::vector<uint8_t> AdobeRgbProfile();
std::vector<uint8_t> ProPhotoProfile();
std::vector<uint8_t> GreyGamma22Profile();
// A CMYK profile whose inks mix as the plain formula mixes them, but for pure cyan,
// which prints as kCmykCyanLab (a real ink, far from sRGB's cyan).
std::vector<uint8_t> CmykProfile();
constexpr double kCmykCyanLab[3] = {55, -37, -50};
// An abstract (Lab) profile: a real profile that describes no pixels.
std::vector<uint8_t> AbstractProfile();

// A PNG chunk with its length and CRC, and big-endian 32-bit values for its data.
std::vector<uint8_t> PngChunk(const char* type, const std::vector<uint8_t>& data);
std::vector<uint8_t> Be32s(std::initializer_list<uint32_t> values);
// The test picture (MakeTestImage) of this size as a PNG with the chunks right after IHDR.
void WritePngWithChunks(const std::string& path, const std::vector<std::vector<uint8_t>>& chunks, int width = 7,
                        int height = 5);

// Adobe RGB's white point and primaries as PNG's cHRM holds them (× 100000), and the
// colour chunks of a PNG with them and this gamma (× 100000; 45455 is 1/2.2).
constexpr uint32_t kAdobeChromaticities[8] = {31270, 32900, 64000, 33000, 21000, 71000, 15000, 6000};
colour::PngColourChunks AdobeGammaChunks(uint32_t gamma = 45455, bool withChrm = true);
// The same as the chunks of a file.
std::vector<uint8_t> AdobeChrmChunk();

}  // namespace colourtest
