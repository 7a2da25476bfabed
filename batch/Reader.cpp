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
#include "SettingsFile.h"
#include "SpiSandbox.h"

namespace batch {

namespace {
// The plug-in folder of the window's own settings file: the window is the program
// `lumesa` beside this one.
std::string PluginFolder() {
  // Opened anew on each call; Host calls this once and keeps the answer in folder_, so a setting
  // changed later is not seen by a reader already in use.
  const TIniFile ini(SettingsFileNameFor(ExtractFilePath(OwnExecutablePath()) + "lumesa"));
  return PluginFolderSetting(ini);
}
}  // namespace

// The note wins over the name: a space that carries one is reported by what went wrong with the
// picture's own description, and the name is given only when the note's text is empty.
std::string ColourColumn(const std::shared_ptr<const colour::ColourSpace>& space) {
  if (!space) return "";
  const std::string note = ColourNote(space);
  return note.empty() ? space->Name() : note;
}

std::string ColourNote(const std::shared_ptr<const colour::ColourSpace>& space) {
  return space ? colour::Describe(space->GetNote()) : "";
}

// Defined here rather than in the header, where TSpiSandbox is only declared: destroying the
// unique_ptrs in hosts_ needs the complete type.
PictureReader::PictureReader() = default;
PictureReader::~PictureReader() = default;

// Started when a worker first meets a file for the plug-ins, so a batch of PNG files
// starts no helper.
TSpiSandbox& PictureReader::Host(int slot) {
  // folder_ is shared by all slots, so the first caller fills it and others arriving meanwhile
  // wait for it. The hosts_ entry below takes no lock: it relies on each slot being used by one
  // thread at a time, with slot within 0 to kMaxJobs - 1.
  std::call_once(folderRead_, [this] { folder_ = PluginFolder(); });
  std::unique_ptr<TSpiSandbox>& host = hosts_[slot];
  if (!host) {
    host = std::make_unique<TSpiSandbox>();
    // Without the folder the helper is still made and kept, only with no plug-ins loaded, so later
    // calls for this slot do not look for the folder again.
    if (DirectoryExists(folder_)) host->LoadPlugins(folder_);
  }
  return *host;
}

std::vector<std::string> PictureReader::Extensions() {
  std::vector<std::string> extensions = {".bmp", ".jpg", ".jpeg", ".jpe", ".png"};
  // Asks slot 0's helper, starting it if need be, so this must not run beside a Read on slot 0. An
  // extension that is already listed is not added twice, and the plug-ins' own follow in the order
  // announced.
  for (const std::string& extension : Host(0).AnnouncedExtensions())
    if (std::find(extensions.begin(), extensions.end(), extension) == extensions.end())
      extensions.push_back(extension);
  return extensions;
}

namespace {
Why TooLarge(const EPictureTooLarge& e, const std::string& path) {
  const std::string width = std::to_string(e.Width()), height = std::to_string(e.Height());
  // The same exception covers two cases. When the size itself is allowed, the complaint is that
  // the file is too small for what its header claims, so the file's size is reported too;
  // otherwise the dimensions alone are at fault.
  if (PictureSizeAllowed(e.Width(), e.Height()))
    return Because(Reason::HeaderTooLarge, {width, height, std::to_string(FileSizeOf(path))});
  return Because(Reason::TooLarge, {width, height});
}

Why JpegFault(jpegcodec::ErrorKind kind, int code) {
  switch (kind) {
    case jpegcodec::ErrorKind::NotJpeg:
      return Because(Reason::NotJpeg);
    case jpegcodec::ErrorKind::EndsEarly:
      return Because(Reason::JpegEndsEarly);
    case jpegcodec::ErrorKind::TooLarge:
      return Because(Reason::JpegTooLarge);
    case jpegcodec::ErrorKind::NoMemory:
      return Because(Reason::NoMemory);
    case jpegcodec::ErrorKind::Corrupt:
      return Because(Reason::JpegCorrupt);
    // No default, so that a compiler can warn when a kind is added. Other leaves the switch and is
    // reported with the library's message code, the one clue left.
    case jpegcodec::ErrorKind::Other:
      break;
  }
  return Because(Reason::JpegUnknownCoding, {std::to_string(code)});
}

// What the file is, when it is no plain file to read; empty for one that can be read.
Why Unreadable(const std::string& path) {
  struct stat st;
  // stat follows symbolic links, so a link to nothing gives ENOENT and reads as a missing file.
  if (::stat(path.c_str(), &st) != 0)
    return errno == ENOENT ? Because(Reason::NoSuchFile)
                           : Because(Reason::CannotOpen, {std::strerror(errno)});
  if (S_ISDIR(st.st_mode)) return Because(Reason::IsFolder);
  if (S_ISFIFO(st.st_mode)) return Because(Reason::Fifo);
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return Because(Reason::Device);
  if (S_ISSOCK(st.st_mode)) return Because(Reason::Socket);
  if (!S_ISREG(st.st_mode)) return Because(Reason::NotRegular);
  // Opened only to learn whether it can be, and closed at once. O_NONBLOCK keeps the open from
  // waiting for a writer should a FIFO have taken the name since the stat.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return Because(Reason::CannotOpen, {std::strerror(errno)});
  ::close(fd);
  return {};
}
}  // namespace

Why PictureReader::PluginRefusal(const std::string& path, int slot) {
  // Also makes sure that folder_ has been read before it is used below.
  TSpiSandbox& host = Host(slot);
  // The helper's own verdict comes first, being the most exact. NoPlugin and None say nothing
  // about the file, so the reason is then worked out from its extension.
  switch (host.LastRefusal()) {
    case TSpiload::Refusal::Damaged:
      return Because(Reason::Damaged);
    case TSpiload::Refusal::TooLarge:
      return Because(Reason::PluginTooLarge);
    case TSpiload::Refusal::NoMemory:
      return Because(Reason::NoMemory);
    case TSpiload::Refusal::NoPlugin:
    case TSpiload::Refusal::None:
      break;
  }
  std::string extension = ExtractFileExt(path);
  // Lowered to match the announced extensions, so "A.PIC" is looked up as ".pic". The cast to
  // unsigned char is needed because tolower is undefined for negative values other than EOF.
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::vector<std::string> announced = host.AnnouncedExtensions();
  if (!extension.empty() && std::find(announced.begin(), announced.end(), extension) != announced.end())
    return Because(Reason::WrongKind, {extension});
  return folder_.empty() ? Because(Reason::NoReader) : Because(Reason::NoReaderAmong, {folder_});
}

bool PictureReader::Read(const std::string& path, QImage& image, std::string& reason, int slot,
                         std::shared_ptr<const colour::ColourSpace>* colour) {
  // On success the reason stays None, which InEnglish words as an empty string.
  Why why;
  const bool read = Read(path, image, why, slot, colour);
  reason = InEnglish(why);
  return read;
}

bool PictureReader::Read(const std::string& path, QImage& image, Why& reason, int slot,
                         std::shared_ptr<const colour::ColourSpace>* colour) {
  // Checked before any reader sees the path, so a folder, FIFO or device gets its own reason, and
  // a FIFO cannot hold up a worker.
  reason = Unreadable(path);
  if (!reason.Empty()) return false;
  try {
    PictureFile picture;
    TSpiload unused;  // never asked: the extension names one of our own readers
    // The helper is started only for class 3, since the conditional evaluates just the operand it
    // picks.
    if (!ReadPictureFile(path, ClassifyExtension(path) == 3 ? Host(slot) : unused, picture)) {
      reason = PluginRefusal(path, slot);
      return false;
    }
    // The reader can succeed and still report damage; a batch refuses such a picture rather than
    // encode what was recovered.
    if (picture.jpegDamage != jpegcodec::Damage::None) {
      reason = Because(picture.jpegDamage == jpegcodec::Damage::EndsEarly ? Reason::JpegEndsEarly
                                                                          : Reason::JpegCorrupt);
      return false;
    }
    if (picture.bitmap.Empty()) {
      reason = Because(Reason::Empty);
      return false;
    }
    image = background_ ? picture.bitmap.OverBackground(*background_).Image() : picture.bitmap.Image();
    // Untagged is null; a picture marked as sRGB or with a note keeps its space, which
    // says so and, when the metadata is carried, may bring its own profile.
    if (colour)
      *colour = picture.colour.GetOrigin() == colour::Origin::Untagged && picture.colour.GetNote() == colour::Note::None
                    ? nullptr
                    : std::make_shared<const colour::ColourSpace>(picture.colour);
    return true;
  } catch (const EFOpenError&) {
    reason = Because(Reason::CannotOpenFile);
  } catch (const EPictureTooLarge& e) {
    reason = TooLarge(e, path);
  } catch (const EJPEG& e) {
    reason = e.EndsEarly() ? Because(Reason::JpegEndsEarly)
                           : JpegFault(jpegcodec::KindOfError(e.Code()), e.Code());
  } catch (const EInvalidGraphic&) {
    reason = Because(Reason::Damaged);
  } catch (const ESpiPluginFailed& e) {
    // From here on the order matters: bad_alloc derives from std::exception, so it has to be
    // caught before the general handler to be told as a lack of memory.
    reason = Because(Reason::Message, {e.what()});  // worded by the program's translation
  } catch (const std::bad_alloc&) {
    reason = Because(Reason::NoMemory);
  } catch (const std::exception& e) {
    reason = Because(Reason::Message, {e.what()});
  }
  return false;
}

}  // namespace batch
