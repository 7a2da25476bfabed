// SPDX-License-Identifier: GPL-3.0-or-later
#include "Amounts.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <utility>

namespace batch {

// Checks typed text character by character before converting it, so only plain decimals pass; byte
// counts strip a unit suffix, then take the same path.
bool ParseDecimal(const std::string& text, bool signedNumber, double& value) {
  const size_t start = signedNumber && !text.empty() && text[0] == '-' ? 1 : 0;
  bool digit = false, point = false;
  for (size_t i = start; i < text.size(); ++i) {
    if (std::isdigit(static_cast<unsigned char>(text[i])))
      digit = true;
    else if (text[i] == '.' && !point)
      point = true;
    else
      return false;
  }
  if (!digit) return false;
  const char* end = text.data() + text.size();
  // Independent of the locale; a number of 400 nines fails here as out of range.
  const auto parsed = std::from_chars(text.data(), end, value);
  return parsed.ec == std::errc() && parsed.ptr == end && std::isfinite(value);
}

bool ParseByteCount(const std::string& text, int64_t& bytes) {
  // The empty suffix matches any text, so it must come last.
  static const std::pair<const char*, double> kSuffixes[] = {
      {"Ki", 1024.0}, {"Mi", 1048576.0}, {"k", 1000.0}, {"M", 1000000.0}, {"", 1.0}};
  for (const auto& [suffix, factor] : kSuffixes) {
    const size_t length = std::char_traits<char>::length(suffix);
    if (text.size() <= length || text.compare(text.size() - length, length, suffix) != 0) continue;
    const std::string number = text.substr(0, text.size() - length);
    double value;
    if (!ParseDecimal(number, false, value)) return false;
    const double total = value * factor;
    // 9e15 lies below 2^53, so whole doubles cast exactly: 1.5M gives 1500000, while 0.0005k gives
    // 0.5 and is refused.
    if (!(total >= 1) || total > 9e15 || total != std::floor(total)) return false;
    bytes = static_cast<int64_t>(total);
    return true;
  }
  return false;
}

}  // namespace batch
