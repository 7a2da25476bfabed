// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the scored pictures row by row, whatever the program stored them as.
#pragma once

#include <QImage>
#include <cstdint>
#include <vector>

#include "BgrRows.h"

namespace judge {

// Throws std::invalid_argument unless both pictures have one size.
void CheckSameSize(const QImage& a, const QImage& b);

}  // namespace judge
