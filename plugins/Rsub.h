// TSpiload: the decoder plug-in host.
#pragma once

#include <string>

#include "Bitmap.h"

class TSpiload {
 public:
  TSpiload();
  ~TSpiload();
  TSpiload(const TSpiload&) = delete;
  TSpiload& operator=(const TSpiload&) = delete;

  // Loads every plug-in of the folder; returns whether any was kept.
  bool LoadPlugins(const std::string& folder);
  // Chooses the reader for the file; false when nobody reads it.
  bool SelectPlugin(const std::string& fileName);
  // Decodes the selected file into Bitmap(); false on failure.
  bool DecodePicture();
  const TBitmap& Bitmap() const { return bitmap_; }

 private:
  TBitmap bitmap_;
};
