// SPDX-License-Identifier: GPL-3.0-or-later
// Shared pieces of the fuzz targets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// The path of a file holding the input, for readers that take a path; the same file
// is rewritten for every input. name only labels it.
const std::string& WriteInputFile(const uint8_t* data, size_t size, const std::string& name);

// Runs a reader: the program's own exceptions and a failed allocation are clean
// refusals (the event loop shows them in an error box); anything else escapes and
// counts as a finding.
void Refusable(const std::function<void()>& read);

class QImage;
// Reads every pixel row of a decoded picture, so a buffer smaller than its
// dimensions claim shows up under AddressSanitizer.
void TouchPixels(const QImage& image);
