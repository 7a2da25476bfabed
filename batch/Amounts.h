// SPDX-License-Identifier: GPL-3.0-or-later
// Numbers as a user types them, read alike by lumesa-cli's options and the window's
// boxes, so a budget means the same bytes wherever it is given.
#pragma once

#include <cstdint>
#include <string>

namespace batch {

// A decimal number alone: digits with at most one point, a leading minus where
// allowed; no exponent, no hexadecimal, no blanks, no infinity.
bool ParseDecimal(const std::string& text, bool signedNumber, double& value);

// "250k", "1.5M", "2Mi", "4096": bytes, with k = 1000, M = 1000000, Ki = 1024 and
// Mi = 1048576; false for anything else, zero or less, or a fraction of a byte.
bool ParseByteCount(const std::string& text, int64_t& bytes);

}  // namespace batch
