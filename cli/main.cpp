// SPDX-License-Identifier: GPL-3.0-or-later
// lumesa-cli: the scores of a picture against its original, from the command line.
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
#include "Exceptions.h"
#include "Files.h"
#include "IniFile.h"
#include "Rbcbutil.h"
#include "ReadPicture.h"
#include "Rsub.h"
#include "Scores.h"
#include "SettingsFile.h"
#include "SpiSandbox.h"

namespace {
const char kHelp[] =
    "Usage: lumesa-cli score ORIGINAL DISTORTED [--json] [--metrics LIST]\n"
    "       lumesa-cli --help\n"
    "\n"
    "Scores the picture DISTORTED against the picture ORIGINAL, one line a score:\n"
    "  ssimulacra2        SSIMULACRA 2: 100 for identical pictures, lower is worse\n"
    "                     (above 90 visually lossless, about 70 high quality)\n"
    "  butteraugli        Butteraugli distance, its maximum: 0 for identical pictures,\n"
    "                     higher is worse (below 1.0 visually lossless)\n"
    "  butteraugli_3norm  the 3-norm of the same Butteraugli distance map\n"
    "  psnr               PSNR in dB over all R, G and B samples (inf for identical\n"
    "                     pictures)\n"
    "\n"
    "Options:\n"
    "  --json             print one JSON object with these keys instead (numbers; an\n"
    "                     infinite PSNR is null)\n"
    "  --metrics LIST     compute and print only the metrics named, separated by\n"
    "                     commas: ssimulacra2, butteraugli (both of its figures),\n"
    "                     butteraugli_3norm, psnr\n"
    "  -h, --help         show this help\n"
    "\n"
    "Pictures are read as lumesa reads them: BMP, JPEG and PNG directly, any other\n"
    "format through the decoder plug-ins of the folder that lumesa's settings file\n"
    "names (key susie of section [config]; the installed plug-ins without one).\n"
    "Both pictures must have the same size.\n"
    "\n"
    "Exit status: 0 when scored; 1 when a picture cannot be read, the sizes differ or a\n"
    "score cannot be computed; 2 on wrong usage.\n";

void Complain(const std::string& message) { std::fprintf(stderr, "lumesa-cli: %s\n", message.c_str()); }

// The plug-in folder of the window's own settings file: the window is the program
// `lumesa` beside this one.
std::string PluginFolder() {
  const TIniFile ini(SettingsFileNameFor(ExtractFilePath(OwnExecutablePath()) + "lumesa"));
  return PluginFolderSetting(ini);
}

class PictureReader {
 public:
  // The picture of the file, or false with the reason in English.
  bool Read(const std::string& path, QImage& image, std::string& reason) {
    if (!FileExists(path)) {
      reason = DirectoryExists(path) ? "it is a folder" : "no such file";
      return false;
    }
    if (ClassifyExtension(path) == 3) LoadPlugins();
    try {
      PictureFile picture;
      if (!ReadPictureFile(path, spiload_, picture)) {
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

 private:
  void LoadPlugins() {
    if (pluginsLoaded_) return;
    pluginsLoaded_ = true;
    folder_ = PluginFolder();
    if (DirectoryExists(folder_)) spiload_.LoadPlugins(folder_);
  }

  TSpiSandbox spiload_;  // plug-ins decode in the locked-down helper, as for the window
  bool pluginsLoaded_ = false;
  std::string folder_;
};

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
  if (arguments.json) {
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
