// SPDX-License-Identifier: GPL-3.0-or-later
#include "Reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "Exceptions.h"
#include "Files.h"
#include "IniFile.h"
#include "Rbcbutil.h"
#include "ReadPicture.h"
#include "Report.h"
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

// A note takes the place of the space's name; a null space gives an empty column.
std::string ColourColumn(const std::shared_ptr<const colour::ColourSpace>& space) {
  if (!space) return "";
  const std::string note = ColourNote(space);
  return note.empty() ? space->Name() : note;
}

std::string ColourNote(const std::shared_ptr<const colour::ColourSpace>& space) {
  return space ? colour::Describe(space->GetNote()) : "";
}

PictureReader::PictureReader() = default;
PictureReader::~PictureReader() = default;

// Started when a worker first meets a file for the plug-ins, so a batch of PNG files
// starts no helper.
TSpiSandbox& PictureReader::Host(int slot) {
  // Workers may arrive here together: call_once lets one read the setting while the others wait,
  // so folder_ is filled before it is used below.
  std::call_once(folderRead_, [this] { folder_ = PluginFolder(); });
  // Nothing locks the check and the creation of a host, so a slot must belong to one thread at a
  // time. The host then stays for that slot's later files.
  std::unique_ptr<TSpiSandbox>& host = hosts_[slot];
  if (!host) {
    host = std::make_unique<TSpiSandbox>();
    // Without the folder the host is still kept, with no plug-ins loaded from it; PluginRefusal
    // words the failure that follows.
    if (DirectoryExists(folder_)) host->LoadPlugins(folder_);
  }
  return *host;
}

std::vector<std::string> PictureReader::Extensions() {
  std::vector<std::string> extensions = {".bmp", ".jpg", ".jpeg", ".jpe", ".png"};
  // Asking for the extensions starts the helper of slot 0, so this must not run while a worker is
  // using that slot. An extension already in the list is not added twice.
  for (const std::string& extension : Host(0).AnnouncedExtensions())
    if (std::find(extensions.begin(), extensions.end(), extension) == extensions.end())
      extensions.push_back(extension);
  return extensions;
}

namespace {
std::string TooLarge(const EPictureTooLarge& e, const std::string& path) {
  const std::string size = std::to_string(e.Width()) + "x" + std::to_string(e.Height());
  // A size within the limits can only have been refused for the file's length, so the message sets
  // the claimed pixels against the bytes there are. A size beyond the limits gets the other
  // message.
  if (PictureSizeAllowed(e.Width(), e.Height()))
    return "the picture is too large (its header claims " + size + " pixels, more than the file's " +
           Count(FileSizeOf(path), "byte") + " can hold)";
  return "the picture is too large (" + size + "; the limits are 65535 pixels a side and 2^28 pixels)";
}

std::string JpegFault(jpegcodec::ErrorKind kind, int code) {
  switch (kind) {
    case jpegcodec::ErrorKind::NotJpeg:
      return "not a JPEG file";
    case jpegcodec::ErrorKind::EndsEarly:
      return "the JPEG's data ends early";
    case jpegcodec::ErrorKind::TooLarge:
      return "the picture is too large for the JPEG library";
    case jpegcodec::ErrorKind::NoMemory:
      return "not enough memory";
    case jpegcodec::ErrorKind::Corrupt:
      return "the JPEG is corrupt";
    case jpegcodec::ErrorKind::Other:
      break;
  }
  // Only Other reaches this line; the library's message number is kept because the kind alone says
  // too little.
  return "the JPEG uses a coding this program cannot decode (libjpeg message " + std::to_string(code) + ")";
}

// What the file is, when it is no plain file to read; empty for one that can be read.
std::string Unreadable(const std::string& path) {
  struct stat st;
  // stat follows links: a link to a picture counts as the picture, and a dangling one as "no such
  // file".
  if (::stat(path.c_str(), &st) != 0)
    return errno == ENOENT ? "no such file" : std::string("cannot open the file: ") + std::strerror(errno);
  if (S_ISDIR(st.st_mode)) return "it is a folder";
  if (S_ISFIFO(st.st_mode)) return "not a regular file (a FIFO)";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "not a regular file (a device)";
  if (S_ISSOCK(st.st_mode)) return "not a regular file (a socket)";
  if (!S_ISREG(st.st_mode)) return "not a regular file";
  // A trial opening finds missing permissions, which stat does not report. The types were sorted
  // out first because opening a FIFO for reading can wait for a writer; O_NONBLOCK covers a path
  // that changes in between.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::string("cannot open the file: ") + std::strerror(errno);
  ::close(fd);
  return "";
}
}  // namespace

// Words the last refusal of this slot's host, so it must be called with the slot that tried the
// file and before that host reads another.
std::string PictureReader::PluginRefusal(const std::string& path, int slot) {
  TSpiSandbox& host = Host(slot);
  switch (host.LastRefusal()) {
    case TSpiload::Refusal::Damaged:
      return "damaged, or not a picture of the kind its name says";
    case TSpiload::Refusal::TooLarge:
      return "the picture is too large (the limits are 65535 pixels a side and 2^28 pixels)";
    case TSpiload::Refusal::NoMemory:
      return "not enough memory";
    case TSpiload::Refusal::NoPlugin:
    case TSpiload::Refusal::None:
      break;
  }
  // No plug-in took the file. An extension that is announced points at the content, any other at a
  // missing reader: "A.XYZ" is looked up as ".xyz", which matches the lower case of the announced
  // list.
  std::string extension = ExtractFileExt(path);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::vector<std::string> announced = host.AnnouncedExtensions();
  if (!extension.empty() && std::find(announced.begin(), announced.end(), extension) != announced.end())
    return "not a picture of the kind its name says (no plug-in takes it as " + extension + ")";
  return folder_.empty() ? "no reader for this format (no plug-in folder)"
                         : "no reader for this format among the plug-ins of " + folder_;
}

bool PictureReader::Read(const std::string& path, QImage& image, std::string& reason, int slot,
                         std::shared_ptr<const colour::ColourSpace>* colour) {
  // A file that can be read leaves the reason empty, so a successful read also clears the reason
  // of an earlier one.
  reason = Unreadable(path);
  if (!reason.empty()) return false;
  // From here on a standard exception becomes a reason and false, so one bad file need not end a
  // batch. On failure the caller's colour is left as it was.
  try {
    PictureFile picture;
    TSpiload unused;  // never asked: the extension names one of our own readers
    // Host is evaluated only for class 3, which is why files of our own readers start no helper.
    if (!ReadPictureFile(path, ClassifyExtension(path) == 3 ? Host(slot) : unused, picture)) {
      reason = PluginRefusal(path, slot);
      return false;
    }
    // A JPEG can be decoded and still be marked as damaged; it is refused here rather than passed
    // on as if it were whole.
    if (picture.jpegDamage != jpegcodec::Damage::None) {
      reason = picture.jpegDamage == jpegcodec::Damage::EndsEarly ? "the JPEG's data ends early"
                                                                 : "the JPEG is corrupt";
      return false;
    }
    if (picture.bitmap.Empty()) {
      reason = "the picture is empty";
      return false;
    }
    // Without a background set, the picture is handed on as it was read.
    image = background_ ? picture.bitmap.OverBackground(*background_).Image() : picture.bitmap.Image();
    // Untagged is null; a picture marked as sRGB or with a note keeps its space, which
    // says so and, when the metadata is carried, may bring its own profile.
    if (colour)
      *colour = picture.colour.GetOrigin() == colour::Origin::Untagged && picture.colour.GetNote() == colour::Note::None
                    ? nullptr
                    : std::make_shared<const colour::ColourSpace>(picture.colour);
    return true;
  } catch (const EFOpenError&) {
    // The file opened a moment ago in Unreadable, but may have gone or changed since.
    reason = "cannot open the file";
  } catch (const EPictureTooLarge& e) {
    reason = TooLarge(e, path);
  } catch (const EJPEG& e) {
    // The early end is asked of the exception itself first; only other failures are sorted by
    // their code.
    reason = e.EndsEarly() ? "the JPEG's data ends early" : JpegFault(jpegcodec::KindOfError(e.Code()), e.Code());
  } catch (const EInvalidGraphic&) {
    reason = "damaged, or not a picture of the kind its name says";
  } catch (const ESpiPluginFailed& e) {
    reason = e.what();  // in English through the program's translation
  } catch (const std::bad_alloc&) {
    // Must stand before std::exception, its base, which would otherwise take it and give the
    // library's wording.
    reason = "not enough memory";
  } catch (const std::exception& e) {
    reason = e.what();
  }
  return false;
}
