// SPDX-License-Identifier: GPL-3.0-or-later
#include "Rsub.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include <QImageReader>

#include "Dib.h"
#include "Rbcbutil.h"
#include "Strings.h"

namespace {

// ASCII letters only: extensions are compared as bytes otherwise.
std::string UpperCase(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

bool HasSpiExtension(const std::string& name) { return SameText(ExtractFileExt(name), ".spi"); }

// Names of the plain files (or links to them) in the folder whose extension is .spi
// in any case, sorted by bytes so that the order of asking does not depend on the
// file system. Only the folder itself is searched.
std::vector<std::string> ListPluginFiles(const std::string& folder) {
  std::vector<std::string> paths;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return paths;
  const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    struct stat st;
    if (HasSpiExtension(name) && stat((prefix + name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
      paths.push_back(prefix + name);
  }
  closedir(dir);
  std::sort(paths.begin(), paths.end());
  return paths;
}

template <typename T>
T Export(void* module, const char* name) {
  return reinterpret_cast<T>(dlsym(module, name));
}

// The largest image of an icon file, or a null image.
QImage ReadLargestIcon(const std::string& path) {
  QImageReader reader(PathToQ(path), "ico");
  reader.setAutoDetectImageFormat(false);
  QImage best;
  const int count = std::max(reader.imageCount(), 1);
  for (int i = 0; i < count; ++i) {
    if (!reader.jumpToImage(i)) break;
    QImage image = reader.read();
    if (!image.isNull() &&
        (best.isNull() || int64_t(image.width()) * image.height() > int64_t(best.width()) * best.height()))
      best = std::move(image);
  }
  return best;
}

}  // namespace

// Adds the extensions of one pattern list ("*.tif;*.TIFF" gives .tif and .tiff). Only
// "*." and a plain name count, so no plug-in can break the open dialog's filter text.
void AddAnnouncedExtensions(const std::string& patterns, std::vector<std::string>& extensions) {
  size_t start = 0;
  while (start < patterns.size()) {
    const size_t end = std::min(patterns.find(';', start), patterns.size());
    const std::string pattern = patterns.substr(start, end - start);
    start = end + 1;
    if (pattern.size() < 3 || pattern.size() > 18 || pattern.compare(0, 2, "*.") != 0) continue;
    std::string extension = ".";
    bool plain = true;
    for (char c : pattern.substr(2)) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      plain = plain && ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '+');
      extension += c;
    }
    if (plain && std::find(extensions.begin(), extensions.end(), extension) == extensions.end())
      extensions.push_back(extension);
  }
}

TSpi_plugin::~TSpi_plugin() {
  if (Module) dlclose(Module);
}

TSpiload::TSpiload() = default;

TSpiload::~TSpiload() { FreePlugins(); }

void TSpiload::FreePlugins() {
  SelectedPlugin = nullptr;
  while (FirstPlugin) {
    TSpi_plugin* next = FirstPlugin->Next;
    delete FirstPlugin;
    FirstPlugin = next;
  }
}

bool TSpiload::LoadPlugins(const std::string& folder) {
  PluginFolder = folder;
  FreePlugins();
  TSpi_plugin** tail = &FirstPlugin;
  for (const std::string& path : ListPluginFiles(PluginFolder)) {
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) continue;
    auto* plugin = new TSpi_plugin;
    plugin->Module = module;
    plugin->Path = path;
    plugin->IsSupported = Export<SPI_IsSupported>(module, "IsSupported");
    plugin->GetPictureInfo = Export<SPI_GetPictureInfo>(module, "GetPictureInfo");
    plugin->GetPicture = Export<SPI_GetPicture>(module, "GetPicture");
    plugin->GetPluginInfo = Export<SPI_GetPluginInfo>(module, "GetPluginInfo");
    plugin->GetPictureColorProfile = Export<SPI_GetPictureColorProfile>(module, "GetPictureColorProfile");
    plugin->GetPreview = dlsym(module, "GetPreview");
    plugin->GetArchiveInfo = dlsym(module, "GetArchiveInfo");
    plugin->GetFile = dlsym(module, "GetFile");
    if (!plugin->IsSupported || !plugin->GetPicture) {
      delete plugin;  // unloads it
      continue;
    }
    *tail = plugin;
    tail = &plugin->Next;
  }
  return FirstPlugin != nullptr;
}

std::vector<std::string> TSpiload::AnnouncedExtensions() const {
  std::vector<std::string> extensions;
  for (const TSpi_plugin* plugin = FirstPlugin; plugin; plugin = plugin->Next) {
    if (!plugin->GetPluginInfo) continue;
    // Bounded, so a plug-in whose list never ends cannot hang the dialog.
    for (int infono = 2; infono < 2 + 2 * 64; infono += 2) {
      char text[1024] = {};
      if (plugin->GetPluginInfo(infono, text, sizeof text) <= 0) break;
      text[sizeof text - 1] = '\0';
      AddAnnouncedExtensions(text, extensions);
    }
  }
  return extensions;
}

void TSpiload::RememberFile(const std::string& fileName) {
  Extension = UpperCase(ExtractFileExt(fileName));
  FileName = fileName;
  Refusal_ = Refusal::None;
}

bool TSpiload::SelectPlugin(const std::string& fileName) {
  RememberFile(fileName);
  if (ProbePlugins()) return true;
  Refusal_ = Refusal::NoPlugin;
  return false;
}

bool TSpiload::IsNativeExtension() const {
  return Extension == ".BMP" || Extension == ".ICO" || Extension == ".WMF" || Extension == ".EMF";
}

bool TSpiload::ProbePlugins() {
  if (IsNativeExtension()) return true;
  for (TSpi_plugin* plugin = FirstPlugin; plugin; plugin = plugin->Next) {
    // A descriptor of its own for every plug-in, so each reads from the start.
    const int fd = open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
    // A file that cannot be opened cannot be read by any plug-in either.
    if (fd < 0) return false;
    const int accepted = plugin->IsSupported(FileName.c_str(), fd);
    close(fd);
    if (accepted) {
      SelectedPlugin = plugin;
      return true;
    }
  }
  return false;
}

bool TSpiload::DecodePicture() {
  Bitmap_ = TBitmap();
  Refusal_ = Refusal::None;
  ColourProfile_.clear();
  return IsNativeExtension() ? DecodeNative() : DecodeThroughPlugin();
}

bool TSpiload::DecodeNative() {
  if (Extension == ".BMP") {
    Bitmap_.LoadFromFile(FileName);
  } else if (Extension == ".ICO") {
    Bitmap_ = TBitmap(ReadLargestIcon(FileName));
  }
  // Metafiles have no reader here: they stay empty and count as unsupported.
  if (!Bitmap_.Empty()) return true;
  Bitmap_ = TBitmap();
  Refusal_ = Extension == ".ICO" ? Refusal::Damaged : Refusal::NoPlugin;
  return false;
}

bool TSpiload::DecodeThroughPlugin() {
  TSpi_plugin* plugin = SelectedPlugin;
  if (!plugin || !plugin->GetPictureInfo) {
    Refusal_ = Refusal::NoPlugin;
    return false;
  }

  PictureInfo info = {};
  const int measured = plugin->GetPictureInfo(FileName.c_str(), 0, 0, &info);
  if (measured != SPI_SUCCESS) {
    // Measuring needs no pixels: running out of memory there means a size beyond reach.
    Refusal_ = measured == SPI_OUT_OF_MEMORY ? Refusal::TooLarge : Refusal::Damaged;
    return false;
  }
  std::free(info.hInfo);
  const int width = info.width, height = info.height;
  if (!WithinPictureLimits(width, height)) {
    Refusal_ = width > 0 && height > 0 ? Refusal::TooLarge : Refusal::Damaged;
    return false;
  }

  HLOCAL infoBlock = nullptr, bitsBlock = nullptr;
  const int decoded = plugin->GetPicture(FileName.c_str(), 0, 0, &infoBlock, &bitsBlock, nullptr, 0);
  if (decoded != SPI_SUCCESS) {
    Refusal_ = decoded == SPI_OUT_OF_MEMORY ? Refusal::NoMemory : Refusal::Damaged;
    return false;
  }
  // The blocks come from malloc: their usable size bounds what may be read.
  QImage image;
  if (infoBlock && bitsBlock)
    image = AdoptDib(static_cast<const uint8_t*>(infoBlock), malloc_usable_size(infoBlock), &bitsBlock,
                     malloc_usable_size(bitsBlock));
  std::free(bitsBlock);
  std::free(infoBlock);
  // A picture of another size than announced is not the one the plug-in described.
  if (image.isNull() || image.width() != width || image.height() != height) {
    Refusal_ = Refusal::Damaged;
    return false;
  }
  Bitmap_ = TBitmap(std::move(image));
  ColourProfile_ = AskColourProfile(*plugin);
  return true;
}

// A plug-in that fails to say, or says something impossible, delivered sRGB.
std::vector<uint8_t> TSpiload::AskColourProfile(const TSpi_plugin& plugin) const {
  std::vector<uint8_t> profile;
  if (!plugin.GetPictureColorProfile) return profile;
  HLOCAL block = nullptr;
  intptr_t size = 0;
  const int result = plugin.GetPictureColorProfile(FileName.c_str(), 0, 0, &block, &size);
  if (result == SPI_SUCCESS && block && size > 0 && static_cast<size_t>(size) <= kMaxColourProfile &&
      static_cast<size_t>(size) <= malloc_usable_size(block)) {
    const auto* bytes = static_cast<const uint8_t*>(block);
    profile.assign(bytes, bytes + size);
  }
  // The block is the plug-in's to give only on success; after a failure it may be anything.
  if (result == SPI_SUCCESS) std::free(block);
  return profile;
}
