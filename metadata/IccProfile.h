// SPDX-License-Identifier: GPL-3.0-or-later
// What the encoder needs to know of an ICC profile read from an untrusted file: is it
// a whole profile, does it describe RGB, and does it say nothing beyond sRGB.
#pragma once

#include <cstddef>
#include <cstdint>

namespace metadata {

struct IccFacts {
  bool whole = false;  // header, tag table and every tag inside the declared size
  size_t size = 0;     // the declared size (the bytes to carry) when whole
  bool rgb = false;    // the colour space of the data is RGB
  // A matrix-and-curves RGB profile whose primaries and tone curves are sRGB's: a
  // picture tagged with it looks the same untagged.
  bool srgb = false;
};

IccFacts InspectIcc(const uint8_t* data, size_t size);

}  // namespace metadata
