// SPDX-License-Identifier: GPL-3.0-or-later
// TSpiload: the decoder plug-in host. It loads the .spi plug-ins of one folder, asks
// them which reads a file, and decodes the file through that one into a bitmap.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Bitmap.h"
#include "SpiApi.h"

// The largest colour profile taken from a plug-in; beyond it lies no real profile.
constexpr size_t kMaxColourProfile = size_t{64} << 20;

// One loaded plug-in, owned by the host's list. Destroying it unloads the library.
struct TSpi_plugin {
  TSpi_plugin() = default;
  ~TSpi_plugin();
  TSpi_plugin(const TSpi_plugin&) = delete;
  TSpi_plugin& operator=(const TSpi_plugin&) = delete;

  void* Module = nullptr;  // what dlopen returned
  TSpi_plugin* Next = nullptr;
  SPI_IsSupported IsSupported = nullptr;        // never null in a kept record
  SPI_GetPictureInfo GetPictureInfo = nullptr;  // may be null
  SPI_GetPicture GetPicture = nullptr;          // never null in a kept record
  SPI_GetPluginInfo GetPluginInfo = nullptr;    // may be null
  SPI_GetPictureColorProfile GetPictureColorProfile = nullptr;  // may be null
  void* GetPreview = nullptr;                   // looked up, never called
  void* GetArchiveInfo = nullptr;
  void* GetFile = nullptr;
  std::string Path;  // the library's file, for the curious
};

// Adds the extensions of one pattern list ("*.tif;*.TIFF" gives .tif and .tiff) to the
// list, each once; only "*." and a plain name count.
void AddAnnouncedExtensions(const std::string& patterns, std::vector<std::string>& extensions);

// The host in this process. TSpiSandbox (SpiSandbox.h) is the same host run by a
// locked-down helper process, for callers that hold a TSpiload&.
class TSpiload {
 public:
  TSpiload();
  virtual ~TSpiload();
  TSpiload(const TSpiload&) = delete;
  TSpiload& operator=(const TSpiload&) = delete;

  // Loads every plug-in of the folder, in byte order of the file names; returns
  // whether any was kept. A second call replaces the list of the first.
  virtual bool LoadPlugins(const std::string& folder);
  // Remembers the file and tells whether it can be decoded: true for the formats the
  // host reads itself (.bmp, .ico, .wmf, .emf, any case) or when a plug-in accepts it.
  virtual bool SelectPlugin(const std::string& fileName);
  // Decodes the file of the last successful SelectPlugin into Bitmap(); false when
  // it could not. Throws what TBitmap::LoadFromFile throws for a .bmp file.
  virtual bool DecodePicture();
  // Why the last SelectPlugin or DecodePicture said no: no plug-in takes the file, the
  // one that did found it damaged or beyond the size limits, or memory ran out.
  enum class Refusal { None, NoPlugin, Damaged, TooLarge, NoMemory };
  Refusal LastRefusal() const { return Refusal_; }
  // The last decoded picture; empty after a failed decode.
  const TBitmap& Bitmap() const { return Bitmap_; }
  // Hands the decoded picture over and keeps none: a 24-megapixel picture held here
  // for the rest of the session would be 72 MB for nothing.
  TBitmap TakeBitmap() { return std::exchange(Bitmap_, TBitmap()); }
  // The ICC profile that the plug-in says describes the last decoded picture's pixels,
  // as it handed it over (checked only for its size); empty for sRGB and for pictures
  // the host reads itself.
  const std::vector<uint8_t>& ColourProfile() const { return ColourProfile_; }
  std::vector<uint8_t> TakeColourProfile() { return std::exchange(ColourProfile_, {}); }

  // The extensions (".tif", lower case, each once) of the file-name patterns that the
  // kept plug-ins announce through GetPluginInfo, in the order the plug-ins are asked.
  virtual std::vector<std::string> AnnouncedExtensions() const;

  // The kept plug-ins, in the order they are asked, and the one last chosen.
  const TSpi_plugin* Plugins() const { return FirstPlugin; }
  const TSpi_plugin* Selected() const { return SelectedPlugin; }

 protected:
  // What SelectPlugin notes of the file before anyone is asked about it.
  void RememberFile(const std::string& fileName);
  bool IsNativeExtension() const;
  bool DecodeNative();
  void FreePlugins();

  std::string PluginFolder;
  std::string FileName;
  std::string Extension;  // upper-cased, with its dot
  TSpi_plugin* FirstPlugin = nullptr;
  TSpi_plugin* SelectedPlugin = nullptr;
  TBitmap Bitmap_;
  Refusal Refusal_ = Refusal::None;
  std::vector<uint8_t> ColourProfile_;

 private:
  bool ProbePlugins();
  bool DecodeThroughPlugin();
  std::vector<uint8_t> AskColourProfile(const TSpi_plugin& plugin) const;
};
