// SPDX-License-Identifier: GPL-3.0-or-later
// A stable share of a batch's inputs for one of N workers: every worker on every
// machine computes the same split from the names alone, whatever the order it
// lists them in, so N workers together do each input exactly once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Plan.h"

namespace batch {

struct Shard {
  uint64_t index = 0, count = 1;  // shard `index` of `count`; 1 is the whole run
};

// 64-bit FNV-1a of the bytes (offset basis 0xcbf29ce484222325, prime 0x100000001b3).
uint64_t Fnv1a64(const std::string& bytes);

// "K/N" with 0 <= K < N, both decimal; false for anything else.
bool ParseShard(const std::string& text, Shard& shard);

// The shard an input falls to: its key's hash modulo the count. The key is the path
// below the folder named on the command line for a file found by a walk, else the
// path as given.
uint64_t ShardOf(const Job& job, uint64_t count);

// The jobs of the shard, in their planned order. The whole set is planned first, so a
// refusal that involves two inputs (a shared output) is the same in every shard.
std::vector<Job> JobsOfShard(std::vector<Job> jobs, const Shard& shard);

}  // namespace batch
