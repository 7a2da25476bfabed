// SPDX-License-Identifier: GPL-3.0-or-later
// lumesa-cli: scores, encodes whole folders and size curves from the command line.
#include <QCoreApplication>
#include <QImage>
#include <QString>
#include <QTranslator>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <tuple>
#include <vector>

#include "Arguments.h"
#include "Encode.h"
#include "Exceptions.h"
#include "Files.h"
#include "Memory.h"
#include "OneSpace.h"
#include "Rbcbutil.h"
#include "Reader.h"
#include "Report.h"
#include "SafeWrite.h"
#include "Scores.h"

using batch::BlockStopSignals;
using batch::ColourNote;
using batch::Complain;
using batch::PictureReader;
using batch::PrintAndClose;

namespace {
bool Wanted(const CliArguments& arguments, const std::string& key) {
  for (const std::string& k : arguments.keys)
    if (k == key) return true;
  return false;
}

// The scores asked for; false after telling what failed.
bool Score(const CliArguments& arguments, const QImage& original, const QImage& distorted,
           const std::shared_ptr<const colour::ColourSpace>& colour, std::map<std::string, double>& scores) {
  judge::Control control;
  control.colour = colour;
  struct Metric {
    const char* name;
    std::vector<std::string> keys;
    std::function<void()> compute;
  };
  const Metric metrics[] = {
      {"SSIMULACRA 2",
       {"ssimulacra2"},
       [&] { scores["ssimulacra2"] = judge::Ssimulacra2(original, distorted, control); }},
      {"Butteraugli",
       {"butteraugli", "butteraugli_3norm"},
       [&] {
         const judge::ButteraugliResult result = judge::Butteraugli(original, distorted, control);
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
// for an infinite PSNR, "none" or null for a score the pictures have not.
std::string Format(const std::string& key, double value, bool json) {
  if (!std::isfinite(value)) return json ? "null" : std::isnan(value) ? "none" : value > 0 ? "inf" : "-inf";
  const int decimals = key.rfind("butteraugli", 0) == 0 ? 3 : 2;
  return QString::number(value, 'f', decimals).toStdString();
}

bool Print(const CliArguments& arguments, const std::map<std::string, double>& scores) {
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
  return PrintAndClose(out);
}
}  // namespace

int main(int argc, char** argv) {
  // A closed pipe fails the write of the report, which says so and exits with 1.
  std::signal(SIGPIPE, SIG_IGN);
  CliArguments arguments;
  std::string error;
  if (!ParseCliArguments(std::vector<std::string>(argv + 1, argv + argc), arguments, error)) {
    Complain(error);
    std::fputs("Try 'lumesa-cli --help'.\n", stderr);
    return 2;
  }
  if (arguments.help) return PrintAndClose(HelpText()) ? 0 : 1;
  if (arguments.version) return PrintAndClose("lumesa-cli " LUMESA_VERSION "\n") ? 0 : 1;
  // Before Qt or a worker starts a thread that a stop signal could reach.
  if (arguments.command == CliCommand::Encode) BlockStopSignals();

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
  reader.SetBackground(arguments.background);
  if (arguments.command == CliCommand::Encode) return RunEncode(arguments, reader);
  if (arguments.command == CliCommand::Curve) return RunCurve(arguments, reader);
  QImage original, distorted;
  std::shared_ptr<const colour::ColourSpace> colours[2];
  for (const auto& [path, image, space] : {std::make_tuple(arguments.original, &original, &colours[0]),
                                           std::make_tuple(arguments.distorted, &distorted, &colours[1])}) {
    std::string reason;
    if (!reader.Read(path, *image, reason, 0, space)) {
      Complain("cannot read " + path + ": " + reason);
      return 1;
    }
    if (const std::string note = ColourNote(*space); !note.empty()) Complain(path + ": " + note);
  }
  if (original.size() != distorted.size()) {
    Complain("the pictures differ in size: " + arguments.original + " is " +
             std::to_string(original.width()) + "x" + std::to_string(original.height()) + ", " +
             arguments.distorted + " is " + std::to_string(distorted.width()) + "x" +
             std::to_string(distorted.height()));
    return 1;
  }
  std::map<std::string, double> scores;
  // Each picture in its own space (untagged is sRGB): two files need not share one.
  PictureInSpace a{original, colours[0]}, b{distorted, colours[1]};
  try {
    IntoOneSpace(a, b);
  } catch (const std::exception& e) {
    Complain(e.what());
    return 1;
  }
  if (!Score(arguments, a.image, b.image, a.space, scores)) return 1;
  // Printed without a number, and a score asked for and not given fails the run.
  const bool tiny = Wanted(arguments, "ssimulacra2") && std::isnan(scores["ssimulacra2"]);
  if (tiny)
    Complain("SSIMULACRA 2 has no score for pictures below " + std::to_string(judge::kSsimulacra2MinSide) + "x" +
             std::to_string(judge::kSsimulacra2MinSide) + " pixels; these are " + std::to_string(original.width()) +
             "x" + std::to_string(original.height()));
  return Print(arguments, scores) && !tiny ? 0 : 1;
}
