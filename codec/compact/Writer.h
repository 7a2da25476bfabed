// SPDX-License-Identifier: GPL-3.0-or-later
// Inside the compact encoder: everything that calls libjpeg. Its fatal errors longjmp
// back into the C-style functions of Writer.cpp and leave as std::runtime_error.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Blocks.h"

namespace compact {

// Code lengths of the standard AC Huffman table (0: luma, 1: chroma), by symbol; 0 for
// a symbol it has no code for.
void StandardAcLengths(int table, uint8_t lengths[256]);

// The whole picture's quantised blocks, held where libjpeg's writer reads them.
class CoefficientStore : public BlockSink {
 public:
  explicit CoefficientStore(const Geometry& geometry);
  ~CoefficientStore() override;
  CoefficientStore(const CoefficientStore&) = delete;
  CoefficientStore& operator=(const CoefficientStore&) = delete;

  int16_t* Block(int component, int x, int y) override;

  // The JPEG with these tables and, when progressive, this scan script (an index into
  // ScriptCount()); markers after the JFIF header.
  std::vector<uint8_t> Write(const Plan& plan, bool progressive, int script, const std::vector<Marker>& markers);
  static int ScriptCount();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace compact
