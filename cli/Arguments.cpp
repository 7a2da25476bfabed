// SPDX-License-Identifier: GPL-3.0-or-later
#include "Arguments.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <charconv>
#include <cstdlib>
#include <functional>
#include <system_error>

#include "FormatChoices.h"
#include "JpegOptions.h"
#include "CliPipeline.h"
#include "Shard.h"

namespace {
// What each name of --metrics prints. Butteraugli computes both of its figures.
struct MetricName {
  // Compared whole and case-sensitively with each piece of the list, so "PSNR" is unknown while
  // "psnr" is found.
  const char* name;
  // The score keys a name stands for. One name may ask for several, as butteraugli does, and two
  // names may share a key; ParseMetrics keeps such a key once.
  std::vector<std::string> keys;
};

// The table is built on the first call and lives until the program ends, so iterators and
// references into it stay valid between calls.
const std::vector<MetricName>& MetricNames() {
  static const std::vector<MetricName> names = {
      {"ssimulacra2", {"ssimulacra2"}},
      {"butteraugli", {"butteraugli", "butteraugli_3norm"}},
      {"butteraugli_3norm", {"butteraugli_3norm"}},
      {"psnr", {"psnr"}},
  };
  return names;
}

// Collects the keys of every name in the list, then writes them to keys in the order of
// AllScoreKeys, not in the order typed. "psnr,butteraugli" therefore gives butteraugli,
// butteraugli_3norm, psnr. On an unknown name keys is left as it was and error is set.
bool ParseMetrics(const std::string& list, std::vector<std::string>& keys, std::string& error) {
  std::vector<std::string> wanted;
  size_t start = 0;
  for (;;) {
    // Empty pieces are not skipped: an empty list, "psnr," and "psnr,,butteraugli" all reach the
    // lookup with an empty name and fail as an unknown metric.
    const size_t comma = list.find(',', start);
    const std::string name =
        list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    const auto known = std::find_if(MetricNames().begin(), MetricNames().end(),
                                    [&](const MetricName& m) { return name == m.name; });
    if (known == MetricNames().end()) {
      error = "unknown metric '" + name + "' (known: ssimulacra2, butteraugli, butteraugli_3norm, psnr)";
      return false;
    }
    wanted.insert(wanted.end(), known->keys.begin(), known->keys.end());
    if (comma == std::string::npos) break;
    // After a trailing comma start equals list.size(), for which substr still returns an empty
    // string instead of throwing.
    start = comma + 1;
  }
  keys.clear();
  // Walking the full key list rather than wanted fixes the order and drops duplicates:
  // "butteraugli,butteraugli_3norm" puts butteraugli_3norm into wanted twice but into keys once.
  for (const std::string& key : AllScoreKeys())
    if (std::find(wanted.begin(), wanted.end(), key) != wanted.end()) keys.push_back(key);
  return true;
}

// A whole number in [low, high]; false for anything else.
bool ParseInt(const std::string& text, int low, int high, int& value) {
  // At most nine digits are let through, so the largest number atoi can meet is 999999999, which
  // fits a 32-bit int. Signs, spaces and decimal points are refused, leading zeros are not: "007"
  // is 7. The cast is needed because isdigit is undefined for negative char values, which bytes
  // above 127 can be.
  if (text.empty() || text.size() > 9 || !std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) return false;
  value = std::atoi(text.c_str());
  // value has been overwritten even when it turns out to be out of range, so a caller may use it
  // only after true.
  return value >= low && value <= high;
}

// The same with an optional leading minus.
bool ParseSignedInt(const std::string& text, int low, int high, int& value) {
  // Only one minus is taken off. "--5" leaves "-5", which ParseInt refuses, and so is a plus sign;
  // "-0" is read as 0.
  const bool negative = !text.empty() && text[0] == '-';
  // The magnitude is first bounded by the longer side of the range. For -50 to 50 that is 50, so
  // "-50" is read as 50 and then negated.
  if (!ParseInt(negative ? text.substr(1) : text, 0, std::max(-low, high), value)) return false;
  if (negative) value = -value;
  // This second check matters when the range is not symmetric: with -10 to 50, "-30" passes the
  // magnitude bound of 50 and is refused only here.
  return value >= low && value <= high;
}

// "none", "white", "black" or "#rrggbb", as the window's settings name backgrounds.
bool ParseBackground(const std::string& text, std::optional<QRgb>& colour) {
  // "none" is a valid choice that is stored as an empty optional, so the return value, not colour,
  // tells whether the text was understood. On false colour is unchanged.
  if (text == "none") {
    colour.reset();
    return true;
  }
  if (text == "white" || text == "black") {
    colour = text == "white" ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
    return true;
  }
  // The length is tested first, which makes begin() + 1 valid and leaves exactly six digits.
  // Checking each digit here also keeps stoul from throwing and from accepting a sign, a space or
  // a 0x prefix of its own.
  if (text.size() != 7 || text[0] != '#' ||
      !std::all_of(text.begin() + 1, text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
    return false;
  const unsigned long value = std::stoul(text.substr(1), nullptr, 16);
  // The bytes are red, green, blue from the top down: "#ff8000" is 0xff8000, giving 255, 0xff80 &
  // 255 = 128, and 0.
  colour = qRgb(static_cast<int>(value >> 16) & 255, static_cast<int>(value >> 8) & 255, static_cast<int>(value) & 255);
  return true;
}

// One bit per command, so that an OptionRow can name several by or-ing them and DescribeOptions
// can pass the set of commands already described. A further command needs the next free bit, 8.
const unsigned kScore = 1, kEncode = 2, kCurve = 4;

// Not a value of the subsampling table: the --subsampling row compares with it before it calls
// FindCommand, and passes it to Commands so that the error text lists it too.
const char kAutoSubsampling[] = "auto";

// The row of a name table whose command-line value is `value`; null for none.
template <class Row, size_t N>
const Row* FindCommand(const Row (&rows)[N], const std::string& value) {
  // Works for any array whose rows have a command member comparable with std::string. The pointer
  // returned points into the caller's table, so it lives as long as that table.
  for (const Row& row : rows)
    if (value == row.command) return &row;
  return nullptr;
}

// "a, b or c": the values a name table takes, and any more after them.
template <class Row, size_t N>
std::string Commands(const Row (&rows)[N], const char* more = nullptr) {
  // The error texts are built from the same tables that FindCommand searches, so a row added there
  // shows up in the message without a change here.
  std::vector<std::string> names;
  for (const Row& row : rows) names.push_back(row.command);
  if (more) names.push_back(more);
  std::string text;
  // The test for the first name comes before the one for the last, so a single name gets no " or
  // ". Two names give "a or b", four give "a, b, c or d".
  for (size_t i = 0; i < names.size(); ++i) text += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
  return text;
}

// What the parser itself must know of an option beyond applying it.
enum class Role { Plain, Help, Version, ChoosesQuality, Csv, Json };

// One row drives parsing, the check against the command, and the help. The address of a row is
// also its identity: ParseCliArguments finds a repeated option by comparing row pointers.
struct OptionRow {
  // Every spelling, the long one last. That last name is the one listed under "as above:" in the
  // help and handed to SettleFormatChoices, so a new short name must go in front. Attached values
  // depend on length: two characters take "-q85", longer names take "--name=value".
  std::vector<const char*> names;
  const char* value;  // the value's name in the help; null for an option without one
  unsigned commands;  // where it is allowed
  const char* help;   // one line; the help wraps it
  // Applies the value; false with the error set.
  std::function<bool(CliArguments&, const std::string& value, std::string& error)> apply;
  Role role = Role::Plain;
  const char* missingValue = nullptr;  // the error for a value left out, when not "NAME needs a value"
};

// A format's own numeric choice within low..high.
bool ParseOwnChoice(const std::string& text, int low, int high, const char* name, std::optional<int>& choice,
                    std::string& error) {
  // Parsed into a local first, so choice stays empty when the text is refused. An optional rather
  // than a preset default keeps "not given" distinct from a given value that happens to equal the
  // default.
  int value = 0;
  if (ParseInt(text, low, high, value)) {
    choice = value;
    return true;
  }
  error = std::string(name) + " needs a whole number from " + std::to_string(low) + " to " + std::to_string(high) +
          ", not '" + text + "'";
  return false;
}

// Returns true so that the rows of options without a value can set their flag and report success
// in one expression; such an option cannot fail when applied.
bool Flag(bool& flag) {
  flag = true;
  return true;
}

// Every option, in the order the help describes them.
const std::vector<OptionRow>& Options() {
  // Built once and never changed afterwards, so the row pointers kept in GivenOption stay valid.
  // The fields are given by position in the order of OptionRow; role and missingValue may be left
  // out, but a missingValue needs the role written before it, as --metrics does with Role::Plain.
  static const std::vector<OptionRow> options = {
      {{"-h", "--help"},
       nullptr,
       kScore | kEncode | kCurve,
       "print this help and do nothing else",
       [](CliArguments& a, const std::string&, std::string&) { return Flag(a.help); },
       Role::Help},
      {{"--version"},
       nullptr,
       kScore | kEncode | kCurve,
       "print the version and do nothing else",
       [](CliArguments& a, const std::string&, std::string&) { return Flag(a.version); },
       Role::Version},
      {{"--json"},
       nullptr,
       kScore | kEncode | kCurve,
       "print JSON: score one object with these keys (numbers; an infinite PSNR is null), encode and curve one array of objects, one a line",
       [](CliArguments& a, const std::string&, std::string&) {
         // --csv writes the same field, so with both given the later would win; the Csv and Json
         // roles let ParseCliArguments refuse the pair.
         a.format = ReportFormat::Json;
         return true;
       },
       Role::Json},
      {{"--metrics"},
       "LIST",
       kScore,
       "compute and print only the metrics named, separated by commas: ssimulacra2, butteraugli (both of its figures), butteraugli_3norm, psnr",
       [](CliArguments& a, const std::string& v, std::string& e) { return ParseMetrics(v, a.keys, e); },
       Role::Plain,
       "--metrics needs a list of metrics"},
      {{"--background"},
       "B",
       kScore | kEncode | kCurve,
       "what transparent pixels (PNG, WebP ...) are laid on, as the window's encoder setting: none (the colors stored under them; the default), white, black or a color #rrggbb",
       [](CliArguments& a, const std::string& v, std::string& e) {
         if (ParseBackground(v, a.background)) return true;
         e = "--background takes none, white, black or #rrggbb, not '" + v + "'";
         return false;
       }},
      {{"-o", "--output"},
       "DIR",
       kEncode,
       "the folder the JPEGs go to (made when a JPEG is written into it)",
       [](CliArguments& a, const std::string& v, std::string& e) {
         a.outputDir = v;
         // An empty value can arrive as "--output=" or as an empty argument. It is refused here,
         // which lets ParseCliArguments later take an empty outputDir to mean that -o was not
         // given.
         if (v.empty()) e = "-o needs a folder";
         return !v.empty();
       }},
      {{"-q", "--quality"},
       "Q",
       kEncode,
       "quality 1 to 100 (90 when no quality is chosen)",
       [](CliArguments& a, const std::string& v, std::string& e) {
         // Sets only the number and leaves choice alone, unlike --max-bytes and --min-score, which
         // switch choice to their own way. ParseCliArguments counts the three by their role and
         // refuses more than one.
         if (ParseInt(v, 1, 100, a.options.quality)) return true;
         e = "-q needs a quality from 1 to 100, not '" + v + "'";
         return false;
       },
       Role::ChoosesQuality},
      {{"--max-bytes"},
       "N",
       kEncode,
       "the highest quality whose JPEG has at most N bytes; N is a decimal number and may end in k (1000), M (1000000), Ki (1024) or Mi (1048576)",
       [](CliArguments& a, const std::string& v, std::string& e) {
         // Set before the value is checked, which does no harm: on false ParseCliArguments stops
         // and the half-filled result is not to be used.
         a.choice = QualityChoice::MaxBytes;
         if (ParseByteCount(v, a.maxBytes)) return true;
         e = "--max-bytes needs a size in bytes (a decimal number; suffixes k, M, Ki, Mi), not '" + v + "'";
         return false;
       },
       Role::ChoosesQuality},
      {{"--min-score"},
       "S",
       kEncode,
       "the lowest quality whose SSIMULACRA 2 score is at least S (a decimal number up to 100)",
       [](CliArguments& a, const std::string& v, std::string& e) {
         a.choice = QualityChoice::MinScore;
         if (!ParseDecimal(v, true, a.minScore)) {
           e = "--min-score needs a decimal number, not '" + v + "'";
           return false;
         }
         // Identical pictures score 100, so a higher bound could not be met by any quality. There
         // is no lower limit here, since SSIMULACRA 2 scores can be negative.
         if (a.minScore <= 100) return true;
         e = "--min-score needs a SSIMULACRA 2 score up to 100, not '" + v + "'";
         return false;
       },
       Role::ChoosesQuality},
      {{jpegcodec::kEncoderChoice.command},
       "standard|compact",
       kEncode | kCurve,
       "the encoder: standard (libjpeg's tables, the bytes cjpeg writes; the default) or compact (fewer bytes for the same look, always with optimised Huffman tables)",
       [](CliArguments& a, const std::string& v, std::string& e) {
         if (const auto* row = FindCommand(jpegcodec::kEncoderNames, v)) {
           a.options.encoder = row->value;
           return true;
         }
         e = std::string(jpegcodec::kEncoderChoice.command) + " takes " + Commands(jpegcodec::kEncoderNames) +
             ", not '" + v + "'";
         return false;
       }},
      {{jpegcodec::kChromaOffsetChoice.command},
       "D",
       kEncode | kCurve,
       "the chroma quality as a difference D from the quality, a whole number from -50 to 50 (0 when not given); the sum is held within 1 to 100, and searches move both together",
       [](CliArguments& a, const std::string& v, std::string& e) {
         // A negative value can be given as a separate argument too: ParseCliArguments takes the
         // argument after the name as it is, even when it starts with a minus.
         if (ParseSignedInt(v, jpegcodec::kMinChromaOffset, jpegcodec::kMaxChromaOffset, a.options.chromaOffset))
           return true;
         e = std::string(jpegcodec::kChromaOffsetChoice.command) + " needs a whole number from " +
             std::to_string(jpegcodec::kMinChromaOffset) + " to " + std::to_string(jpegcodec::kMaxChromaOffset) +
             ", not '" + v + "'";
         return false;
       }},
      {{jpegcodec::kSubsamplingChoice.command},
       "420|422|444|auto",
       kEncode | kCurve,
       "chroma subsampling (420 when not given); auto tries 420 and 444 for encode with a bound and keeps, under --min-score, the smaller JPEG, under --max-bytes, the one with the higher SSIMULACRA 2",
       [](CliArguments& a, const std::string& v, std::string& e) {
         // Tested before the table, which need not know this word. Only the flag is set and
         // options.subsampling keeps its value. Whether a bound goes with it cannot be told yet,
         // as --min-score may still follow, so ParseCliArguments checks that after all options are
         // applied.
         if (v == kAutoSubsampling) {
           a.autoSubsampling = true;
           return true;
         }
         if (const auto* row = FindCommand(jpegcodec::kSubsamplingNames, v)) {
           a.options.subsampling = row->value;
           a.autoSubsampling = false;
           return true;
         }
         e = std::string(jpegcodec::kSubsamplingChoice.command) + " takes " +
             Commands(jpegcodec::kSubsamplingNames, kAutoSubsampling) + ", not '" + v + "'";
         return false;
       }},
      {{jpegcodec::kProgressiveChoice.command},
       nullptr,
       kEncode | kCurve,
       "progressive JPEG",
       [](CliArguments& a, const std::string&, std::string&) { return Flag(a.options.progressive); }},
      {{jpegcodec::kOptimizeChoice.command},
       nullptr,
       kEncode | kCurve,
       "optimised Huffman tables",
       [](CliArguments& a, const std::string&, std::string&) { return Flag(a.options.optimize); }},
      {{"--format"},
       "jpeg|webp|avif|jxl",
       kEncode | kCurve,
       "the format written (jpeg when not given); an option of another format is refused",
       [](CliArguments& a, const std::string& v, std::string& e) {
         // Stores only the kind. Options that do not suit the format are judged by
         // SettleFormatChoices once every option is applied, so --format may stand before or after
         // them.
         if (const formats::Format* format = formats::FormatNamed(v)) {
           a.fileFormat.kind = format->Which();
           return true;
         }
         e = "--format takes jpeg, webp, avif or jxl, not '" + v + "'";
         return false;
       }},
      {{"--webp-method"},
       "M",
       kEncode | kCurve,
       "WebP: the effort from 0 (fastest) to 6 (4 when not given, as cwebp)",
       [](CliArguments& a, const std::string& v, std::string& e) {
         // The name is passed only for the error text, and the bounds here must agree with the
         // range in the help line above.
         return ParseOwnChoice(v, 0, 6, "--webp-method", a.fileFormat.webpMethod, e);
       }},
      {{"--avif-speed"},
       "S",
       kEncode | kCurve,
       "AVIF: the speed from 0 (slowest, smallest) to 10 (6 when not given, as avifenc); --subsampling takes 420, 422 or 444 for AVIF (444 when not given)",
       [](CliArguments& a, const std::string& v, std::string& e) {
         return ParseOwnChoice(v, 0, 10, "--avif-speed", a.fileFormat.avifSpeed, e);
       }},
      {{"--jxl-effort"},
       "E",
       kEncode | kCurve,
       "JPEG XL: the effort from 1 (fastest) to 9 (7 when not given, as cjxl)",
       [](CliArguments& a, const std::string& v, std::string& e) {
         return ParseOwnChoice(v, 1, 9, "--jxl-effort", a.fileFormat.jxlEffort, e);
       }},
      {{jpegcodec::kMetadataChoice.command},
       nullptr,
       kEncode | kCurve,
       "copy EXIF, ICC profile and XMP of the FILE (without it, only an orientation and a color profile that change the look)",
       [](CliArguments& a, const std::string&, std::string&) { return Flag(a.keepMetadata); }},
      {{"-j", "--jobs"},
       "N",
       kEncode | kCurve,
       "N workers (default: one per core)",
       [](CliArguments& a, const std::string& v, std::string& e) {
         // kMaxJobs also appears in the message, so changing the limit needs no edit here, as long
         // as it stays within the nine digits ParseInt reads.
         if (ParseInt(v, 1, kMaxJobs, a.jobs)) return true;
         e = "-j needs a number of workers from 1 to " + std::to_string(kMaxJobs) + ", not '" + v + "'";
         return false;
       }},
      {{"--score"},
       nullptr,
       kEncode | kCurve,
       "add ssimulacra2, butteraugli and psnr of each JPEG",
       [](CliArguments& a, const std::string&, std::string&) { return Flag(a.score); }},
      {{"--csv"},
       nullptr,
       kEncode | kCurve,
       "print CSV: a header line, then a row per line",
       [](CliArguments& a, const std::string&, std::string&) {
         a.format = ReportFormat::Csv;
         return true;
       },
       Role::Csv},
      {{"-r", "--recursive"},
       nullptr,
       kEncode,
       "encode the pictures in folders given as FILE and their subfolders, mirroring the tree under DIR (which may not be such a folder itself)",
       [](CliArguments& a, const std::string&, std::string&) { return Flag(a.recursive); }},
      {{"--overwrite"},
       nullptr,
       kEncode,
       "replace existing JPEGs in DIR (a source never is)",
       [](CliArguments& a, const std::string&, std::string&) { return Flag(a.overwrite); }},
      {{"--shard"},
       "K/N",
       kEncode,
       "work only the inputs of shard K of N (0 <= K < N): a path's key is its part below the folder given (or the path as given), hashed with 64-bit FNV-1a, modulo N",
       [](CliArguments& a, const std::string& v, std::string& e) {
         if (batch::ParseShard(v, a.pipeline.shard)) return true;
         e = "--shard needs K/N with 0 <= K < N, not '" + v + "'";
         return false;
       }},
      {{"--files-from"},
       "LIST",
       kEncode,
       "take the FILEs (and folders, with -r) named in the file LIST, one a line; - reads standard input",
       [](CliArguments& a, const std::string& v, std::string& e) {
         // "-" is stored like any other name. Giving this option also lifts the demand for a FILE
         // among the arguments, see the encode case of ParseCliArguments.
         a.filesFrom = v;
         if (v.empty()) e = "--files-from needs a file";
         return !v.empty();
       }},
      {{"-0", "--null"},
       nullptr,
       kEncode,
       "the names of --files-from end with a NUL byte, not a line break",
       [](CliArguments& a, const std::string&, std::string&) { return Flag(a.nullSeparated); }},
      {{"--dry-run"},
       nullptr,
       kEncode,
       "print the plan (source, output, action, reason) and write nothing",
       [](CliArguments& a, const std::string&, std::string&) { return Flag(a.dryRun); }},
      {{"--report"},
       "FILE",
       kEncode,
       "append one JSON object a line to FILE as each input finishes, on the disk before the next",
       [](CliArguments& a, const std::string& v, std::string& e) {
         a.reportPath = v;
         if (v.empty()) e = "--report needs a file";
         return !v.empty();
       }},
      {{"--resume"},
       "FILE",
       kEncode,
       "leave out the inputs FILE (a --report of an earlier run) shows done or not-smaller for the same source, options and version; the others run again, replacing their outputs",
       [](CliArguments& a, const std::string& v, std::string& e) {
         a.resumePath = v;
         if (v.empty()) e = "--resume needs a file";
         return !v.empty();
       }},
      {{"--skip-larger"},
       nullptr,
       kEncode,
       "write no JPEG that is not smaller than its source; its row says not-smaller",
       [](CliArguments& a, const std::string&, std::string&) { return Flag(a.pipeline.skipLarger); }},
      {{"--max-pixels"},
       "N",
       kEncode,
       "refuse pictures of more than N pixels",
       [](CliArguments& a, const std::string& v, std::string& e) {
         // Read by the same function as --max-bytes, so a change to the suffixes it takes affects
         // both options.
         if (ParseByteCount(v, a.pipeline.maxPixels)) return true;
         e = "--max-pixels needs a number of pixels (suffixes k, M), not '" + v + "'";
         return false;
       }},
      {{"--timeout"},
       "S",
       kEncode,
       "give up a picture after S seconds of work (a decimal number); nothing is written for it",
       [](CliArguments& a, const std::string& v, std::string& e) {
         // The comparison runs only after a successful parse. Zero is refused instead of being
         // read as "no limit"; leaving the option out is the way to have none set here.
         if (ParseDecimal(v, false, a.pipeline.timeout) && a.pipeline.timeout > 0) return true;
         e = "--timeout needs a number of seconds above 0, not '" + v + "'";
         return false;
       }},
  };
  return options;
}

// The words of text after lead, in lines of at most 80 characters, each one after the
// first indented to the column where text starts.
std::string Wrap(std::string lead, const std::string& text, size_t column) {
  // column counts from 0, so the text begins after that many characters. Lengths are in bytes,
  // which equals characters as long as the help stays ASCII.
  const size_t width = 80;
  // At least one space must remain between lead and text. With column 24 a lead of 23 characters
  // still shares the line; "  --format jpeg|webp|avif|jxl" has 29, so its help starts on the next
  // line, indented by 24.
  if (lead.size() + 1 > column) lead += "\n" + std::string(column, ' ');
  // Pads a short lead and must not cut a long one. After the break above lead is already longer
  // than column, so the size stays the same.
  lead.resize(lead.size() < column ? column : lead.size(), ' ');
  // Index in out where the current line begins, needed because lead may itself hold a line break;
  // measuring from 0 would then wrap the first line too early.
  size_t lineStart = lead.rfind('\n') == std::string::npos ? 0 : lead.rfind('\n') + 1;
  std::string out = lead;
  bool first = true;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(start, end - start);
    start = end + 1;
    // The 1 is the space before the word, so a line may reach exactly 80. A word too long for a
    // line is not split but stands on its own line and runs over.
    if (!first && out.size() - lineStart + 1 + word.size() > width) {
      out += "\n" + std::string(column, ' ');
      // The indent has just been appended and is column characters long, so going back by that
      // much gives the start of the new line, just after the line break.
      lineStart = out.size() - column;
    } else if (!first) {
      out += ' ';
    }
    out += word;
    first = false;
  }
  return out + "\n";
}

// "  -q, --quality Q       quality ..." with the help in a column.
std::string DescribeOption(const OptionRow& row) {
  std::string names = "  ";
  // Names are joined in table order, so a row with "-q" before "--quality" and the value Q becomes
  // "  -q, --quality Q".
  for (size_t i = 0; i < row.names.size(); ++i) names += (i ? ", " : "") + std::string(row.names[i]);
  if (row.value) names += std::string(" ") + row.value;
  return Wrap(names, row.help, 24);
}

// The options of one command: those not described for an earlier command in full, the
// others by name.
std::string DescribeOptions(unsigned command, unsigned described) {
  // described is the set of commands whose options the help has already printed. HelpText calls
  // this with 0, then kScore, then kScore | kEncode, so --json is explained under score and only
  // named under encode. As the table stands, every option of curve also belongs to encode, so
  // curve gets the "as above" line alone.
  std::string text, also;
  for (const OptionRow& row : Options()) {
    // --help is left out here because the usage lines already show it; --version is described like
    // any other option.
    if (!(row.commands & command) || row.role == Role::Help) continue;
    if (row.commands & described)
      also += (also.empty() ? "" : ", ") + std::string(row.names.back());
    else
      text += DescribeOption(row);
  }
  if (!also.empty()) text += Wrap("  as above:", also, 12);
  return text;
}

// None gives 0, which shares no bit with any row, so no option would be allowed for it. A new
// command needs a case here, in CommandName and in ParseCliArguments.
unsigned CommandBit(CliCommand command) {
  switch (command) {
    case CliCommand::Score:
      return kScore;
    case CliCommand::Encode:
      return kEncode;
    case CliCommand::Curve:
      return kCurve;
    case CliCommand::None:
      break;
  }
  return 0;
}

const char* CommandName(CliCommand command) {
  switch (command) {
    case CliCommand::Score:
      return "score";
    case CliCommand::Encode:
      return "encode";
    case CliCommand::Curve:
      return "curve";
    case CliCommand::None:
      break;
  }
  return "";
}

// The options as given, with their values, before the command is known.
struct GivenOption {
  // Points into the static table of Options(), so it needs no owner and two spellings of one
  // option hold the same pointer.
  const OptionRow* row;
  // The name as the user wrote it, without an attached value: "-q85" is kept as "-q", so that
  // errors speak of the spelling used.
  std::string spelled;
  std::string value;
};
}  // namespace

// The fixed text is interleaved with option lists made from the table. The second argument of each
// DescribeOptions call must name exactly the commands printed above it; moving a section without
// changing it would leave an option explained nowhere, or "as above" pointing below.
std::string HelpText() {
  return "Usage: lumesa-cli score ORIGINAL DISTORTED [--json] [--metrics LIST]\n"
         "       lumesa-cli encode [OPTIONS] FILE... -o DIR\n"
         "       lumesa-cli encode [OPTIONS] - -o -\n"
         "       lumesa-cli curve [OPTIONS] FILE\n"
         "       lumesa-cli -h, --help\n"
         "       lumesa-cli --version\n"
         "\n"
         "score: scores the picture DISTORTED against the picture ORIGINAL, one line a score:\n"
         "  ssimulacra2           SSIMULACRA 2: 100 for identical pictures, lower is worse\n"
         "                        (above 90 visually lossless, about 70 high quality)\n"
         "  butteraugli           Butteraugli distance, its maximum: 0 for identical\n"
         "                        pictures, higher is worse (below 1.0 visually lossless)\n"
         "  butteraugli_3norm     the 3-norm of the same Butteraugli distance map\n"
         "  psnr                  PSNR in dB over all R, G and B samples (inf for identical\n"
         "                        pictures)\n"
         "Options of score:\n" +
         DescribeOptions(kScore, 0) +
         "\n"
         "encode: writes one JPEG per FILE into DIR, named after the FILE with .jpg, with\n"
         "the bytes lumesa's window saves for the same picture and options (with --format,\n"
         "a WebP, AVIF or JPEG XL file named with .webp, .avif or .jxl). A report\n"
         "follows on standard output, a line per FILE: source, output, bytes_in,\n"
         "bytes_out, ratio (bytes_out / bytes_in), quality, and error for a FILE that\n"
         "failed or a path under -r that could not be walked; with --subsampling auto,\n"
         "the subsampling kept; last, color: the color space the picture was read in\n"
         "(empty when untagged), or why its own could not be used (standard error says\n"
         "that too).\n"
         "Options of encode:\n" +
         DescribeOptions(kEncode, kScore) +
         "Two FILEs that would give the same output are both refused. Each JPEG is written\n"
         "under a temporary name and renamed when complete. Ctrl+C or a kill lets the\n"
         "JPEGs being written complete, reports the finished ones and ends the program.\n"
         "\n"
         "curve: the size of FILE's JPEG at every quality from 1 to 100, a line each:\n"
         "quality and bytes.\n"
         "Options of curve:\n" +
         DescribeOptions(kCurve, kScore | kEncode) +
         "\n"
         "Reports: in the table, bytes of names that would break its columns (control\n"
         "characters, bytes that are not UTF-8, backslashes) are escaped as ls escapes them:\n"
         "\\n, \\t, \\\\, \\ooo (octal). JSON gives each byte of a name that is not UTF-8 as\n"
         "\\udc80 to \\udcff (its value plus 0xdc00, as Python's os.fsencode maps back).\n"
         "\n"
         "Pictures are read as lumesa reads them: BMP, JPEG and PNG directly, any other\n"
         "format through the decoder plug-ins of the folder that lumesa's settings file\n"
         "names (key susie of section [config]; the installed plug-ins without one);\n"
         "nothing else of that file is used. A damaged JPEG (its data ends early or is\n"
         "corrupt) is not read.\n"
         "\n"
         "Each option is given once. SSIMULACRA 2 has no score for pictures below 8x8\n"
         "pixels: none (null in JSON), and --min-score cannot be met for them.\n"
         "\n"
         "In pipelines: encode - -o - reads one picture from standard input and writes its\n"
         "JPEG to standard output, the report to standard error. --report records hold\n"
         "schema, source, source_bytes, source_mtime, output, output_bytes, quality, score,\n"
         "status (done, exists, not-smaller, failed), reason, color, options (a digest of\n"
         "the choices that shape the output) and version.\n"
         "\n"
         "Exit status: 0 when everything was done or skipped (its JPEG exists, or it is\n"
         "not smaller); 1 when a picture cannot be read (damaged, unsupported, too large,\n"
         "timed out) or written for good, a path under -r cannot be walked, the sizes of\n"
         "score's pictures differ, a score cannot be computed or the report cannot be\n"
         "written (a closed pipe); 75 when encode could not write an output or a report for\n"
         "a reason that may pass (no space, an I/O error, a temporary failure): run it\n"
         "again; 2 on wrong usage, which includes encode -r with DIR one of the folders it\n"
         "walks. When several apply: 2, then 75, then 1.\n";
}

// Returns every spelling, short and long, in table order, so an option added to the table is
// included without further work.
std::vector<std::string> OptionNames() {
  std::vector<std::string> names;
  for (const OptionRow& row : Options()) names.insert(names.end(), row.names.begin(), row.names.end());
  return names;
}

// This order is the order of the scores, both by default and after ParseMetrics, which filters
// this list. A key used in MetricNames but missing here would be dropped without an error.
const std::vector<std::string>& AllScoreKeys() {
  static const std::vector<std::string> keys = {"ssimulacra2", "butteraugli", "butteraugli_3norm", "psnr"};
  return keys;
}

// Works in two passes, since options may stand before the command: first the arguments are split
// into positional ones and options with their values, then, with the command known, each option is
// checked and applied, and last come the rules that span several options. On false error holds the
// message and parsed may be half filled.
bool ParseCliArguments(const std::vector<std::string>& args, CliArguments& parsed, std::string& error) {
  parsed = CliArguments();
  parsed.keys = AllScoreKeys();
  std::vector<std::string> positional;
  std::vector<GivenOption> given;
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" is positional, as it stands for standard input or output, and so is an empty
    // argument. After "--" everything is positional, which allows a file named "-q.png".
    if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
      positional.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    const OptionRow* found = nullptr;
    std::string spelled = arg, value;
    bool hasValue = false;
    for (const OptionRow& row : Options()) {
      for (const char* name : row.names) {
        const std::string n = name;
        // The exact name is tried first. An option without a value matches only this way, so
        // "--json=x" is unknown, and short flags cannot be joined: "-r0" is unknown too.
        if (arg == n) {
          found = &row;
        } else if (row.value && n.size() > 2 && arg.rfind(n + "=", 0) == 0) {
          // "--quality=85" matches the name plus "=", and the value starts one past it, at index
          // 10. It may be empty or contain further "=" signs.
          found = &row;  // --name=value
          spelled = n;
          value = arg.substr(n.size() + 1);
          hasValue = true;
        } else if (row.value && n.size() == 2 && arg.size() > 2 && arg.compare(0, 2, n) == 0) {
          // Everything after the two characters is the value, an "=" included: "-q=85" gives
          // "=85", which the quality parser then refuses.
          found = &row;  // -q85
          spelled = n;
          value = arg.substr(2);
          hasValue = true;
        }
        if (found) break;
      }
      if (found) break;
    }
    if (!found) {
      error = "unknown option '" + arg + "'";
      return false;
    }
    // hasValue rather than an empty value decides, so "--output=" keeps its empty value and fails
    // in its own row instead of swallowing the next argument.
    if (found->value && !hasValue) {
      if (i + 1 == args.size()) {
        error = found->missingValue ? found->missingValue : spelled + " needs a value";
        return false;
      }
      // The next argument is taken without looking at it. That makes "-o -" and negative numbers
      // work, but also means that "-o --json" names a folder "--json".
      value = args[++i];
    }
    given.push_back({found, spelled, value});
  }

  // --help, then --version, is honoured whatever else was given.
  for (const Role role : {Role::Help, Role::Version}) {
    // Unknown options and missing values have already failed in the first pass, so they win over
    // --help. Nothing else is applied on this path and no command is needed, so parsed.command
    // keeps its default.
    for (const GivenOption& option : given) {
      if (option.row->role == role) {
        option.row->apply(parsed, option.value, error);
        return true;
      }
    }
  }
  if (positional.empty()) {
    error = "missing command";
    return false;
  }
  // The first positional argument wherever it stands: "-q 85 encode a.png -o out" names the same
  // command as with "encode" in front. The reference stays valid because positional is not changed
  // from here on.
  const std::string& command = positional[0];
  if (command == "score")
    parsed.command = CliCommand::Score;
  else if (command == "encode")
    parsed.command = CliCommand::Encode;
  else if (command == "curve")
    parsed.command = CliCommand::Curve;
  else {
    error = "unknown command '" + command + "'";
    return false;
  }

  int qualityChoices = 0;
  bool csv = false, json = false;
  for (size_t i = 0; i < given.size(); ++i) {
    const GivenOption& option = given[i];
    // Checked before applying, so an option foreign to the command, such as --metrics with encode,
    // is reported as such and not for a bad value.
    if (!(option.row->commands & CommandBit(parsed.command))) {
      error = option.spelled + " is not an option of " + command;
      return false;
    }
    // A second value would silently replace the first: which one was meant is unknown.
    for (size_t j = 0; j < i; ++j) {
      // Comparing rows, not spellings, also catches "-q 80 --quality 90", which is reported as "-q
      // and --quality are one option, given twice".
      if (given[j].row != option.row) continue;
      error = option.spelled == given[j].spelled ? option.spelled + " is given twice"
                                                 : given[j].spelled + " and " + option.spelled + " are one option, given twice";
      return false;
    }
    if (!option.row->apply(parsed, option.value, error)) return false;
    // The three ways to choose a quality are separate rows, so the check for repeats lets them
    // pass together; the count catches them after the loop.
    if (option.row->role == Role::ChoosesQuality) ++qualityChoices;
    if (option.row->role == Role::Csv) csv = true;
    if (option.row->role == Role::Json) json = true;
  }
  std::vector<std::string> givenNames;
  // The last name is the long one where there are two, so -q and --quality both arrive as
  // "--quality" whatever was typed.
  for (const GivenOption& option : given) givenNames.push_back(option.row->names.back());
  // Runs after the loop, when the chosen format is settled whatever the order of the arguments. An
  // empty string means success, and assigning it leaves error empty for the checks that follow.
  error = SettleFormatChoices(givenNames, parsed);
  if (!error.empty()) return false;
  if (qualityChoices > 1) {
    error = "encode: choose the quality one way: -q, --max-bytes or --min-score";
    return false;
  }
  if (csv && json) {
    error = "choose one report: --csv or --json";
    return false;
  }
  // Fixed here means that neither --max-bytes nor --min-score was given. Curve allows neither of
  // them, hence the second wording of the message.
  if (parsed.autoSubsampling && parsed.choice == QualityChoice::Fixed) {
    // Without a bound there is nothing to weigh the two subsamplings by.
    error = command + ": --subsampling auto needs a bound to choose by: " +
            (parsed.command == CliCommand::Encode ? "--max-bytes or --min-score" : "only encode takes one");
    return false;
  }

  switch (parsed.command) {
    case CliCommand::Score:
      // The command word counts too, so a complete call has three: "score", ORIGINAL and
      // DISTORTED.
      if (positional.size() < 3) {
        error = positional.size() == 1 ? "score: missing ORIGINAL and DISTORTED pictures"
                                       : "score: missing DISTORTED picture";
        return false;
      }
      if (positional.size() > 3) {
        error = "score: unexpected argument '" + positional[3] + "'";
        return false;
      }
      parsed.original = positional[1];
      parsed.distorted = positional[2];
      return true;
    case CliCommand::Encode:
      // Set for encode alone.
      parsed.colorColumn = true;
      parsed.inputs.assign(positional.begin() + 1, positional.end());
      // The inputs may be empty when --files-from is given, because the names then come from that
      // list; both sources may also be used together as far as this check goes.
      if (parsed.inputs.empty() && parsed.filesFrom.empty()) {
        error = "encode: missing FILE";
        return false;
      }
      // Comes before the check for -o, so when both would fail, the message of CheckPipelineUsage
      // is the one shown.
      if (!CheckPipelineUsage(parsed, error)) return false;
      if (parsed.outputDir.empty()) {
        error = "encode: missing -o DIR";
        return false;
      }
      return true;
    case CliCommand::Curve:
      if (positional.size() != 2) {
        // Exactly one FILE is taken. positional[2] is read only when the size is not below 2 and
        // not 2, so the element exists.
        error = positional.size() < 2 ? "curve: missing FILE"
                                      : "curve: unexpected argument '" + positional[2] + "'";
        return false;
      }
      parsed.inputs = {positional[1]};
      return true;
    case CliCommand::None:
      break;
  }
  // The three commands return inside the switch and any other word was refused above, so this only
  // gives the function a defined result for None, for which CommandName yields an empty name.
  error = std::string("unknown command '") + CommandName(parsed.command) + "'";
  return false;
}
