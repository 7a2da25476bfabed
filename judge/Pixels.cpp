// SPDX-License-Identifier: GPL-3.0-or-later
#include "Pixels.h"

#include <stdexcept>

namespace judge {

void CheckSameSize(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) throw std::invalid_argument("the pictures differ in size");
}

}  // namespace judge
