// SPDX-License-Identifier: GPL-3.0-or-later
// What a JPEG's marker segments say before its scan: the number of components of its
// frame, and its ICC profile put together from the numbered APP2 parts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace metadata {

// The components of the first frame header (1 grey, 3 colour, 4 CMYK or YCCK); 0
// when there is none before the scan.
int JpegComponents(const uint8_t* data, size_t size);

struct JpegIcc {
  std::vector<uint8_t> profile;  // the parts in the order of their sequence numbers
  bool broken = false;           // parts missing, given twice, or numbered beyond their count
};

// The ICC profile of the APP2 "ICC_PROFILE" segments. Each part carries its number
// and the count of parts, so parts stored out of order still make the profile.
JpegIcc JpegIccProfile(const uint8_t* data, size_t size);

}  // namespace metadata
