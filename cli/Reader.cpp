// SPDX-License-Identifier: GPL-3.0-or-later
#include "Reader.h"

#include <algorithm>
#include <new>

#include "Exceptions.h"
#include "Files.h"
#include "IniFile.h"
#include "Rbcbutil.h"
#include "ReadPicture.h"
#include "SettingsFile.h"

namespace {
// The plug-in folder of the window's own settings file: the window is the program
// `lumesa` beside this one.
std::string PluginFolder() {
  const TIniFile ini(SettingsFileNameFor(ExtractFilePath(OwnExecutablePath()) + "lumesa"));
  return PluginFolderSetting(ini);
}
}  // namespace

void PictureReader::LoadPlugins() {
  std::call_once(pluginsLoaded_, [this] {
    folder_ = PluginFolder();
    if (DirectoryExists(folder_)) spiload_.LoadPlugins(folder_);
  });
}

std::vector<std::string> PictureReader::Extensions() {
  LoadPlugins();
  std::vector<std::string> extensions = {".bmp", ".jpg", ".jpeg", ".jpe", ".png"};
  for (const std::string& extension : spiload_.AnnouncedExtensions())
    if (std::find(extensions.begin(), extensions.end(), extension) == extensions.end())
      extensions.push_back(extension);
  return extensions;
}

bool PictureReader::Read(const std::string& path, QImage& image, std::string& reason) {
  if (!FileExists(path)) {
    reason = DirectoryExists(path) ? "it is a folder" : "no such file";
    return false;
  }
  const bool throughPlugins = ClassifyExtension(path) == 3;
  if (throughPlugins) LoadPlugins();
  try {
    PictureFile picture;
    bool read;
    if (throughPlugins) {
      const std::lock_guard<std::mutex> turn(pluginTurn_);
      read = ReadPictureFile(path, spiload_, picture);
    } else {
      TSpiload unused;  // never asked: the extension names one of our own readers
      read = ReadPictureFile(path, unused, picture);
    }
    if (!read) {
      reason = folder_.empty() ? "no reader for this format (no plug-in folder)"
                               : "no reader for this format among the plug-ins of " + folder_;
      return false;
    }
    if (picture.bitmap.Empty()) {
      reason = "the picture is empty";
      return false;
    }
    image = picture.bitmap.Image();
    return true;
  } catch (const EFOpenError&) {
    reason = "cannot open the file";
  } catch (const EPictureTooLarge&) {
    reason = "the picture is too large (the limits are 65535 pixels a side and 2^28 pixels)";
  } catch (const EJPEG& e) {
    reason = "broken JPEG data (libjpeg message " + std::to_string(e.Code()) + ")";
  } catch (const EInvalidGraphic&) {
    reason = "damaged, or not a picture of the kind its name says";
  } catch (const std::bad_alloc&) {
    reason = "not enough memory";
  } catch (const std::exception& e) {
    reason = e.what();
  }
  return false;
}
