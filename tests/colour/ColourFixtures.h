// SPDX-License-Identifier: GPL-3.0-or-later
// ICC profiles made with lcms2 for the colour tests: the spaces photographs come in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace colourtest {

std::vector<uint8_t> SrgbProfile();
std::vector<uint8_t> DisplayP3Profile();
std::vector<uint8_t> AdobeRgbProfile();
std::vector<uint8_t> ProPhotoProfile();
std::vector<uint8_t> GreyGamma22Profile();
// An abstract (Lab) profile: a real profile that describes no pixels.
std::vector<uint8_t> AbstractProfile();

}  // namespace colourtest
