// SPDX-License-Identifier: GPL-3.0-or-later
// The conversion of a plug-in's bitmap (DibToImage): the first two bytes split the
// input into the information block and the pixel block.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Dib.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t split = std::min<size_t>(data[0] | data[1] << 8, size - 2);
  // Separate blocks, as a plug-in allocates them, so a read past either one is seen.
  const std::vector<uint8_t> info(data + 2, data + 2 + split);
  const std::vector<uint8_t> bits(data + 2 + split, data + size);
  TouchPixels(DibToImage(info.data(), info.size(), bits.data(), bits.size()));
  return 0;
}
