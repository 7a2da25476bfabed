// SPDX-License-Identifier: GPL-3.0-or-later
// Inside the compact encoder: how its work is cut into pieces and shared among
// threads, for the whole encode and the prepared picture alike.
#pragma once

#include <atomic>
#include <functional>

#include "Compact.h"

namespace compact {

// Rows of MCUs quantised as one piece of work: few enough that the pixels read around
// them add little, many enough for every thread to have some.
constexpr int kBandRows = 8;
// A band is quantised in tiles about this many pixels wide, so that a tile's planes stay
// in the processor's cache and a thread's buffers stay small.
constexpr int kTilePixels = 512;

// Runs work(0) .. work(count - 1), in about that order, on the crew (up to `threads`
// threads, the caller's included; an empty crew starts threads of its own);
// work(piece, worker) returns false to stop the rest (a cancel); worker, below
// threads, tells which thread runs it. When a thread cannot be started the threads
// already running do its share. Rethrows the first exception.
bool RunBands(const Crew& crew, int count, int threads, const std::function<bool(int, int)>& work);

// The threads the options ask for: one a core unless they say.
int ThreadCount(const Options& options);

bool Cancelled(const std::atomic<bool>* cancel);

}  // namespace compact
