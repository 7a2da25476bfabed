// SPDX-License-Identifier: GPL-3.0-or-later
// lumesa-cli: scores, encodes whole folders and size curves from the command line.
#include <QCoreApplication>
#include <QImage>
#include <QString>
#include <QTranslator>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "Arguments.h"
#include "Encode.h"
#include "Exceptions.h"
#include "Files.h"
#include "Memory.h"
#include "Rbcbutil.h"
#include "Reader.h"
#include "Report.h"
#include "Scores.h"

namespace {
const char kHelp[] =
    "Usage: lumesa-cli score ORIGINAL DISTORTED [--json] [--metrics LIST]\n"
    "       lumesa-cli encode [OPTIONS] FILE... -o DIR\n"
    "       lumesa-cli curve [OPTIONS] FILE\n"
    "       lumesa-cli --help\n"
    "       lumesa-cli --version\n"
    "\n"
    "score: scores the picture DISTORTED against the picture ORIGINAL, one line a score:\n"
    "  ssimulacra2        SSIMULACRA 2: 100 for identical pictures, lower is worse\n"
    "                     (above 90 visually lossless, about 70 high quality)\n"
    "  butteraugli        Butteraugli distance, its maximum: 0 for identical pictures,\n"
    "                     higher is worse (below 1.0 visually lossless)\n"
    "  butteraugli_3norm  the 3-norm of the same Butteraugli distance map\n"
    "  psnr               PSNR in dB over all R, G and B samples (inf for identical\n"
    "                     pictures)\n"
    "  --json             print one JSON object with these keys instead (numbers; an\n"
    "                     infinite PSNR is null)\n"
    "  --metrics LIST     compute and print only the metrics named, separated by\n"
    "                     commas: ssimulacra2, butteraugli (both of its figures),\n"
    "                     butteraugli_3norm, psnr\n"
    "\n"
    "encode: writes one JPEG per FILE into DIR (made when missing), named after the\n"
    "FILE with .jpg, with the bytes lumesa's window saves for the same picture and\n"
    "options. A report follows on standard output, a line per FILE: source, output,\n"
    "bytes_in, bytes_out, ratio (bytes_out / bytes_in), quality, and error for a FILE\n"
    "that failed.\n"
    "  -q Q               quality 1 to 100 (90 when no quality is chosen)\n"
    "  --max-bytes N      the highest quality whose JPEG has at most N bytes; N may end\n"
    "                     in k (1000), M (1000000), Ki (1024) or Mi (1048576)\n"
    "  --min-score S      the lowest quality whose SSIMULACRA 2 score is at least S\n"
    "  --subsampling 420|422|444   chroma subsampling (420 when not given)\n"
    "  --progressive      progressive JPEG\n"
    "  --optimize         optimised Huffman tables\n"
    "  --keep-metadata    copy EXIF, ICC profile and XMP of the FILE (without it, only\n"
    "                     an orientation and a colour profile that change the look)\n"
    "  -j N               N workers (default: one per core)\n"
    "  --score            add ssimulacra2, butteraugli and psnr of each JPEG\n"
    "  --csv, --json      the report as CSV (a header line, then a row per FILE) or as\n"
    "                     one JSON array of objects\n"
    "  -r                 encode the pictures in folders given as FILE and their\n"
    "                     subfolders, mirroring the tree under DIR\n"
    "  --overwrite        replace existing JPEGs in DIR (a source never is)\n"
    "Two FILEs that would give the same output are both refused. Each JPEG is written\n"
    "under a temporary name and renamed when complete.\n"
    "\n"
    "curve: the size of FILE's JPEG at every quality from 1 to 100, a line each:\n"
    "quality and bytes; --score adds the scores, --csv and --json, --subsampling,\n"
    "--progressive, --optimize and --keep-metadata as for encode.\n"
    "\n"
    "Pictures are read as lumesa reads them: BMP, JPEG and PNG directly, any other\n"
    "format through the decoder plug-ins of the folder that lumesa's settings file\n"
    "names (key susie of section [config]; the installed plug-ins without one);\n"
    "nothing else of that file is used.\n"
    "\n"
    "Exit status: 0 when everything was done; 1 when a picture cannot be read or\n"
    "written, the sizes of score's pictures differ or a score cannot be computed;\n"
    "2 on wrong usage.\n";

bool Wanted(const CliArguments& arguments, const std::string& key) {
  for (const std::string& k : arguments.keys)
    if (k == key) return true;
  return false;
}

// The scores asked for; false after telling what failed.
bool Score(const CliArguments& arguments, const QImage& original, const QImage& distorted,
           std::map<std::string, double>& scores) {
  struct Metric {
    const char* name;
    std::vector<std::string> keys;
    std::function<void()> compute;
  };
  const Metric metrics[] = {
      {"SSIMULACRA 2",
       {"ssimulacra2"},
       [&] { scores["ssimulacra2"] = judge::Ssimulacra2(original, distorted); }},
      {"Butteraugli",
       {"butteraugli", "butteraugli_3norm"},
       [&] {
         const judge::ButteraugliResult result = judge::Butteraugli(original, distorted);
         scores["butteraugli"] = result.max;
         scores["butteraugli_3norm"] = result.norm3;
       }},
      {"PSNR", {"psnr"}, [&] { scores["psnr"] = judge::Psnr(original, distorted); }},
  };
  for (const Metric& metric : metrics) {
    bool wanted = false;
    for (const std::string& key : metric.keys) wanted = wanted || Wanted(arguments, key);
    if (!wanted) continue;
    try {
      metric.compute();
    } catch (const std::bad_alloc&) {
      Complain(std::string(metric.name) + " cannot be computed: not enough memory");
      return false;
    } catch (const std::exception& e) {
      Complain(std::string(metric.name) + " cannot be computed: " + e.what());
      return false;
    }
  }
  return true;
}

// A score as printed: fixed decimals (whatever the locale), "inf" or JSON's null
// for an infinite PSNR.
std::string Format(const std::string& key, double value, bool json) {
  if (!std::isfinite(value)) return json ? "null" : value > 0 ? "inf" : "nan";
  const int decimals = key.rfind("butteraugli", 0) == 0 ? 3 : 2;
  return QString::number(value, 'f', decimals).toStdString();
}

void Print(const CliArguments& arguments, const std::map<std::string, double>& scores) {
  std::string out;
  if (arguments.format == ReportFormat::Json) {
    out = "{";
    for (const std::string& key : arguments.keys) {
      if (out.size() > 1) out += ", ";
      out += "\"" + key + "\": " + Format(key, scores.at(key), true);
    }
    out += "}\n";
  } else {
    for (const std::string& key : arguments.keys)
      out += key + " " + Format(key, scores.at(key), false) + "\n";
  }
  std::fputs(out.c_str(), stdout);
}
}  // namespace

int main(int argc, char** argv) {
  CliArguments arguments;
  std::string error;
  if (!ParseCliArguments(std::vector<std::string>(argv + 1, argv + argc), arguments, error)) {
    Complain(error);
    std::fputs("Try 'lumesa-cli --help'.\n", stderr);
    return 2;
  }
  if (arguments.help) {
    std::fputs(kHelp, stdout);
    return 0;
  }
  if (arguments.version) {
    std::fputs("lumesa-cli " LUMESA_VERSION "\n", stdout);
    return 0;
  }

  // As the window does: freed pictures' memory serves the next ones, which a batch
  // of large pictures reads one after the other.
  KeepFreedPictureMemory();
  // No window and no display: the core application is enough for Qt's image readers.
  QCoreApplication app(argc, argv);
  // The shared code words its messages (a plug-in's failure, say) in the window's
  // Japanese; this program speaks English.
  QTranslator english;
  const std::string folder = ExtractFilePath(OwnExecutablePath());
  if (english.load("lumesa_en", QString::fromStdString(folder + "translations")) ||
      english.load("lumesa_en", QString::fromStdString(folder + LUMESA_TRANSLATIONS_FROM_BIN)))
    QCoreApplication::installTranslator(&english);
  PictureReader reader;
  if (arguments.command == CliCommand::Encode) return RunEncode(arguments, reader);
  if (arguments.command == CliCommand::Curve) return RunCurve(arguments, reader);
  QImage original, distorted;
  for (const auto& [path, image] :
       {std::make_pair(arguments.original, &original), std::make_pair(arguments.distorted, &distorted)}) {
    std::string reason;
    if (!reader.Read(path, *image, reason)) {
      Complain("cannot read " + path + ": " + reason);
      return 1;
    }
  }
  if (original.size() != distorted.size()) {
    Complain("the pictures differ in size: " + arguments.original + " is " +
             std::to_string(original.width()) + "x" + std::to_string(original.height()) + ", " +
             arguments.distorted + " is " + std::to_string(distorted.width()) + "x" +
             std::to_string(distorted.height()));
    return 1;
  }
  std::map<std::string, double> scores;
  if (!Score(arguments, original, distorted, scores)) return 1;
  Print(arguments, scores);
  return 0;
}
