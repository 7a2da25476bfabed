// SPDX-License-Identifier: GPL-3.0-or-later
#include "Shard.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace batch {

uint64_t Fnv1a64(const std::string& bytes) {
  uint64_t hash = 0xcbf29ce484222325ULL;
  for (const char c : bytes) {
    // Without the cast, bytes from 0x80 up would be sign-extended where char is signed, and
    // machines would disagree on the shard.
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

namespace {
// The digit check refuses signs and spaces; from_chars then refuses values past 64 bits, such as
// 18446744073709551616.
bool ParseCount(const std::string& text, uint64_t& value) {
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
    return false;
  const auto parsed = std::from_chars(text.data(), text.data() + text.size(), value);
  return parsed.ec == std::errc() && parsed.ptr == text.data() + text.size();
}
}  // namespace

bool ParseShard(const std::string& text, Shard& shard) {
  const size_t slash = text.find('/');
  if (slash == std::string::npos) return false;
  Shard parsed;
  // "2/4" passes, while "4/4" and "0/0" fail. "1/2/3" fails too, because "2/3" after the first
  // slash is not all digits. The caller's shard changes only on success.
  if (!ParseCount(text.substr(0, slash), parsed.index) || !ParseCount(text.substr(slash + 1), parsed.count) ||
      parsed.count == 0 || parsed.index >= parsed.count)
    return false;
  shard = parsed;
  return true;
}

// The count must not be 0, which ParseShard ensures for parsed text.
uint64_t ShardOf(const Job& job, uint64_t count) { return Fnv1a64(job.Key()) % count; }

std::vector<Job> JobsOfShard(std::vector<Job> jobs, const Shard& shard) {
  if (shard.count <= 1) return jobs;
  // remove_if keeps the remaining jobs in their relative order.
  jobs.erase(std::remove_if(jobs.begin(), jobs.end(),
                            [&](const Job& job) { return ShardOf(job, shard.count) != shard.index; }),
             jobs.end());
  return jobs;
}

}  // namespace batch
