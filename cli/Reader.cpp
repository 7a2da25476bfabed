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
#include "SpiSandbox.h"

namespace {
// The plug-in folder of the window's own settings file: the window is the program
// `lumesa` beside this one.
std::string PluginFolder() {
  const TIniFile ini(SettingsFileNameFor(ExtractFilePath(OwnExecutablePath()) + "lumesa"));
  return PluginFolderSetting(ini);
}
}  // namespace

PictureReader::PictureReader() = default;
PictureReader::~PictureReader() = default;

// Started when a worker first meets a file for the plug-ins, so a batch of PNG files
// starts no helper.
TSpiSandbox& PictureReader::Host(int slot) {
  std::call_once(folderRead_, [this] { folder_ = PluginFolder(); });
  std::unique_ptr<TSpiSandbox>& host = hosts_[slot];
  if (!host) {
    host = std::make_unique<TSpiSandbox>();
    if (DirectoryExists(folder_)) host->LoadPlugins(folder_);
  }
  return *host;
}

std::vector<std::string> PictureReader::Extensions() {
  std::vector<std::string> extensions = {".bmp", ".jpg", ".jpeg", ".jpe", ".png"};
  for (const std::string& extension : Host(0).AnnouncedExtensions())
    if (std::find(extensions.begin(), extensions.end(), extension) == extensions.end())
      extensions.push_back(extension);
  return extensions;
}

bool PictureReader::Read(const std::string& path, QImage& image, std::string& reason, int slot) {
  if (!FileExists(path)) {
    reason = DirectoryExists(path) ? "it is a folder" : "no such file";
    return false;
  }
  try {
    PictureFile picture;
    TSpiload unused;  // never asked: the extension names one of our own readers
    if (!ReadPictureFile(path, ClassifyExtension(path) == 3 ? Host(slot) : unused, picture)) {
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
  } catch (const ESpiPluginFailed& e) {
    reason = e.what();  // in English through the program's translation
  } catch (const std::bad_alloc&) {
    reason = "not enough memory";
  } catch (const std::exception& e) {
    reason = e.what();
  }
  return false;
}
