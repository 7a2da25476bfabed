// SPDX-License-Identifier: GPL-3.0-or-later
#include "FormatChoices.h"

#include <algorithm>

#include "JpegOptions.h"

namespace {
using formats::Kind;

// Holds the command line to its chosen format: one table pairs each option that is not common to
// all with the formats it suits, and SettleFormatChoices looks up every name given in it. The
// first misplaced name ends the check with an error; otherwise a subsampling given for AVIF
// changes fields. Names are matched exactly, so both sides need the same spelling.
struct OwnedOption {
  const char* name;
  std::vector<Kind> formats;  // the formats it applies to
};

// The options that do not apply to every format; the rest (quality, bounds,
// metadata, reports) apply to all.
const std::vector<OwnedOption>& OwnedOptions() {
  static const std::vector<OwnedOption> owned = {
      {jpegcodec::kEncoderChoice.command, {Kind::Jpeg}},
      {jpegcodec::kChromaOffsetChoice.command, {Kind::Jpeg}},
      {jpegcodec::kProgressiveChoice.command, {Kind::Jpeg}},
      {jpegcodec::kOptimizeChoice.command, {Kind::Jpeg}},
      {jpegcodec::kSubsamplingChoice.command, {Kind::Jpeg, Kind::Avif}},
      {"--webp-method", {Kind::Webp}},
      {"--avif-speed", {Kind::Avif}},
      {"--jxl-effort", {Kind::Jxl}},
  };
  return owned;
}
}  // namespace

std::string SettleFormatChoices(const std::vector<std::string>& given, batch::BatchChoices& choices) {
  const Kind kind = choices.fileFormat.kind;
  const std::string format = std::string("--format ") + formats::FormatOf(kind).Name();
  for (const std::string& name : given) {
    for (const OwnedOption& option : OwnedOptions()) {
      if (name != option.name) continue;
      // A name missing from the table never gets here and passes. With WebP chosen, --avif-speed
      // stops here.
      if (std::find(option.formats.begin(), option.formats.end(), kind) == option.formats.end())
        return name + " does not apply to " + format;
    }
  }
  // Without the option, AVIF's field keeps the value it had.
  if (kind == Kind::Avif &&
      std::find(given.begin(), given.end(), jpegcodec::kSubsamplingChoice.command) != given.end()) {
    if (choices.autoSubsampling) return std::string(jpegcodec::kSubsamplingChoice.command) + " auto does not apply to " + format;
    choices.fileFormat.avifSubsampling = choices.options.subsampling;
    // Back to the default, so that AVIF's value does not linger among the JPEG options.
    choices.options.subsampling = jpegcodec::Options().subsampling;
  }
  return {};
}
