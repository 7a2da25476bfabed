// SPDX-License-Identifier: GPL-3.0-or-later
// Calls a plug-in's exports directly, the way the host does, and turns its DIB into a
// QImage for comparison.
#pragma once

#include <QImage>
#include <string>
#include <vector>

#include "SpiApi.h"

class SpiPlugin {
 public:
  // The plug-in NAME.spi of the build's plug-in folder; fails the test when absent.
  explicit SpiPlugin(const std::string& name);
  ~SpiPlugin();
  SpiPlugin(const SpiPlugin&) = delete;
  SpiPlugin& operator=(const SpiPlugin&) = delete;

  // IsSupported with a freshly opened descriptor.
  bool Accepts(const std::string& path) const;
  int Info(const std::string& path, PictureInfo& info) const;
  // GetPicture from the file (or from its bytes in memory); on success the picture as
  // Format_BGR888, with the DIB's bit count.
  int Decode(const std::string& path, QImage& picture, int* bitCount = nullptr) const;
  int DecodeMemory(const std::vector<uint8_t>& bytes, QImage& picture) const;
  // GetPicture with a progress callback that asks to stop at once.
  int DecodeAborted(const std::string& path) const;

  static std::string Folder();

 private:
  void* module_ = nullptr;
  SPI_IsSupported isSupported_ = nullptr;
  SPI_GetPictureInfo getPictureInfo_ = nullptr;
  SPI_GetPicture getPicture_ = nullptr;
};

// The DIB of a successful GetPicture as Format_BGR888; frees both blocks.
QImage TakeDib(HLOCAL info, HLOCAL bits, int* bitCount);

// The largest difference of one sample between two pictures of equal size; 256 when the
// sizes differ.
int MaxDifference(const QImage& a, const QImage& b);
