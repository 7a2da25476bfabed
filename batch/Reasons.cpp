// SPDX-License-Identifier: GPL-3.0-or-later
#include "Reasons.h"

#include <cstdlib>

#include "Report.h"

namespace batch {

// Turns the code and arguments of a Why into what the reports show: a status, that status's name
// and an English sentence. StatusOf sorts codes into four outcomes, and anything it does not list
// counts as failed, so a new code that means "skipped" must be added there. InEnglish picks the
// sentence by code and fills in the arguments by position, so their order has to match the list
// beside the Reason enumerators. Nothing here keeps state, so workers may call it side by side.
Status StatusOf(const Why& why) {
  switch (why.code) {
    case Reason::None:
      return Status::Done;
    case Reason::OutputExists:
    case Reason::AppearedMeanwhile:
      return Status::Exists;
    case Reason::NotSmaller:
      return Status::NotSmaller;
    default:
      return Status::Failed;
  }
}

const char* StatusName(Status status) {
  // Without a default a compiler can warn about a new Status that has no name. Failed leaves the
  // switch and shares the last return, which also serves a value outside the enumeration.
  switch (status) {
    case Status::Done:
      return "done";
    case Status::Exists:
      return "exists";
    case Status::NotSmaller:
      return "not-smaller";
    case Status::Failed:
      break;
  }
  return "failed";
}

namespace {
std::string Bytes(const std::string& count) {
  // The arguments travel as text, so the count is parsed back to get the right plural: "1" gives
  // "1 byte", "2048" gives "2048 bytes". Text that is no number would parse as 0.
  return Count(std::strtoll(count.c_str(), nullptr, 10), "byte");
}
}  // namespace

std::string InEnglish(const Why& why) {
  // A missing argument reads as empty rather than throwing: a reason is never worth a crash.
  const auto a = [&why](size_t i) { return i < why.args.size() ? why.args[i] : std::string(); };
  // An empty argument stays empty here; passed on to Bytes, it would come out as "0 bytes", a size
  // nobody measured.
  const auto bytes = [&](size_t i) { return a(i).empty() ? std::string() : Bytes(a(i)); };
  // Shared by TooLarge and PluginTooLarge. The pixel limit is the tighter one for large squares:
  // 16384 x 16384 is already 2^28.
  const std::string tooLarge = "the limits are 65535 pixels a side and 2^28 pixels";
  switch (why.code) {
    case Reason::None:
      return "";
    // Passed through untouched, in whatever language the exception or plug-in worded it.
    case Reason::Message:
      return a(0);
    case Reason::NoMemory:
      return "not enough memory";
    case Reason::FolderUnreadable:
      return "cannot read the folder: " + a(0);
    case Reason::Unreachable:
      return "cannot reach it: " + a(0);
    case Reason::InputIsFolder:
      return "it is a folder (-r encodes the pictures in it)";
    case Reason::GivenTwice:
      return "it is given twice";
    case Reason::SharedOutput:
      return "its output " + a(0) + " would also be the output of " + a(1);
    case Reason::OutputIsSource:
      return "its output " + a(0) + " is the source " + a(1);
    case Reason::OutputIsFolder:
      return "its output " + a(0) + " is a folder";
    case Reason::OutputFolderNotWalked:
      return "it is the output folder " + a(0) + ": not walked";
    case Reason::OutputExists:
      return "its output " + a(0) + " exists (--overwrite replaces it)";
    case Reason::NoSuchFile:
      return "no such file";
    case Reason::CannotOpen:
      return "cannot open the file: " + a(0);
    case Reason::CannotOpenFile:
      return "cannot open the file";
    case Reason::IsFolder:
      return "it is a folder";
    case Reason::NotRegular:
      return "not a regular file";
    case Reason::Fifo:
      return "not a regular file (a FIFO)";
    case Reason::Device:
      return "not a regular file (a device)";
    case Reason::Socket:
      return "not a regular file (a socket)";
    // With {"30000", "8000", "512"} this says that the header claims 30000x8000 pixels, more than
    // the file's 512 bytes can hold.
    case Reason::HeaderTooLarge:
      return "the picture is too large (its header claims " + a(0) + "x" + a(1) +
             " pixels, more than the file's " + bytes(2) + " can hold)";
    case Reason::TooLarge:
      return "the picture is too large (" + a(0) + "x" + a(1) + "; " + tooLarge + ")";
    case Reason::PluginTooLarge:
      return "the picture is too large (" + tooLarge + ")";
    case Reason::NotJpeg:
      return "not a JPEG file";
    case Reason::JpegEndsEarly:
      return "the JPEG's data ends early";
    case Reason::JpegCorrupt:
      return "the JPEG is corrupt";
    case Reason::JpegTooLarge:
      return "the picture is too large for the JPEG library";
    case Reason::JpegUnknownCoding:
      return "the JPEG uses a coding this program cannot decode (libjpeg message " + a(0) + ")";
    case Reason::Damaged:
      return "damaged, or not a picture of the kind its name says";
    case Reason::WrongKind:
      return "not a picture of the kind its name says (no plug-in takes it as " + a(0) + ")";
    case Reason::NoReader:
      return "no reader for this format (no plug-in folder)";
    case Reason::NoReaderAmong:
      return "no reader for this format among the plug-ins of " + a(0);
    case Reason::Empty:
      return "the picture is empty";
    // A third argument, the budget, comes with this code but is not worded here; the sentence
    // names the option instead.
    case Reason::AboveBudget:
      return "quality " + a(0) + " gives " + bytes(1) + ", above --max-bytes";
    // The second argument is optional, so the count of arguments decides whether the profile is
    // mentioned. {"1000"} ends after "1000 bytes"; {"1000", "3144"} adds that the color profile
    // takes 3144 bytes, which explains why no quality could fit.
    case Reason::NoQualityWithin:
      return "no quality gives a JPEG of at most " + bytes(0) +
             (why.args.size() > 1 ? " (the color profile it carries takes " + bytes(1) + ")" : "");
    case Reason::NoFormatQualityWithin:
      return "no quality gives a " + a(0) + " file of at most " + bytes(1);
    // The least side is one argument used twice, as the limit is a square; the picture's own width
    // and height follow as the second and third.
    case Reason::NoScoreForTinyPicture:
      return "--min-score cannot be met: SSIMULACRA 2 has no score for pictures below " + a(0) + "x" + a(0) +
             " pixels (this one is " + a(1) + "x" + a(2) + ")";
    case Reason::NoQualityReaches:
      return "no quality reaches a SSIMULACRA 2 score of " + a(0);
    case Reason::MakeFolder:
      return "cannot make the folder " + a(0) + ": " + a(1);
    case Reason::FileHasFolderName:
      return "cannot make the folder " + a(0) + ": a file has that name";
    case Reason::NameTooLong:
      return "the output's name is too long";
    case Reason::CannotCreate:
      return "cannot create a file in the output folder: " + a(0);
    case Reason::CannotWrite:
      return "cannot write the output: " + a(0);
    // Takes no arguments, unlike OutputExists, though StatusOf gives both the same status.
    case Reason::AppearedMeanwhile:
      return "the output exists (--overwrite replaces it)";
    case Reason::CannotName:
      return "cannot name the output: " + a(0);
    case Reason::NotSmaller:
      return "its JPEG of " + bytes(0) + " is not smaller than the source's " + bytes(1) + " (--skip-larger)";
    case Reason::TooManyPixels:
      return "its " + a(0) + "x" + a(1) + " pixels are more than --max-pixels " + a(2);
    case Reason::TimedOut:
      return "given up after " + a(0) + " seconds (--timeout)";
    case Reason::OutputIsInput:
      return "the output folder " + a(0) + " is the input folder " + a(1) +
             ": choose another (a second run would take this run's JPEGs as pictures)";
    case Reason::DanglingOutput:
      return "the output folder " + a(0) + " is a symbolic link to nothing (" + a(1) + ")";
  }
  // Every enumerator returns above, so this is reached only by a value outside the enumeration.
  // There is no default, which lets a compiler warn about a Reason that was given no sentence.
  return a(0);
}

}  // namespace batch
