// SPDX-License-Identifier: GPL-3.0-or-later
#include "Resume.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <sstream>

#include "RunReport.h"
#include "Shard.h"

namespace batch {

namespace {
// A reader of the flat objects the report writes: string, number and null values.
class FlatObject {
 public:
  // Keeps a reference, not a copy, so the text must outlive this object.
  explicit FlatObject(const std::string& text) : text_(text) {}

  // Calls field(name, value, isString) for each member; false unless the whole text is
  // one object.
  template <class Field>
  bool Read(Field field) {
    Blanks();
    if (!Take('{')) return false;
    Blanks();
    if (Take('}')) return End();
    for (;;) {
      std::string name, value;
      Blanks();
      if (!String(name)) return false;
      Blanks();
      if (!Take(':')) return false;
      Blanks();
      const bool isString = Peek() == '"';
      // A value is either a string or bare text up to a delimiter. Bare text is not checked here;
      // Number decides later whether it is one.
      if (isString ? !String(value) : !Bare(value)) return false;
      // Called as soon as a member is read, before the rest is known to be well formed, so a
      // caller must not act on what it got until Read returns true.
      field(name, value, isString);
      Blanks();
      if (Take('}')) return End();
      if (!Take(',')) return false;
    }
  }

 private:
  char Peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
  bool Take(char c) {
    // The position is tested as well, because Peek answers '\0' at the end, which a real zero byte
    // would also give.
    if (Peek() != c || at_ >= text_.size()) return false;
    ++at_;
    return true;
  }
  void Blanks() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\r')) ++at_;
  }
  bool End() {
    Blanks();
    // Anything but blanks after the closing brace fails, so two objects on one line are not taken
    // for one.
    return at_ == text_.size();
  }
  bool Hex4(unsigned& code) {
    if (at_ + 4 > text_.size()) return false;
    const auto parsed = std::from_chars(text_.data() + at_, text_.data() + at_ + 4, code, 16);
    // All four characters must be hex digits: from_chars stops at the first that is not, and the
    // end pointer then falls short.
    if (parsed.ptr != text_.data() + at_ + 4) return false;
    at_ += 4;
    return true;
  }
  static void Utf8(unsigned code, std::string& out) {
    // The ranges follow UTF-8's lengths, with six bits in each continuation byte: 0xE9 becomes C3
    // A9.
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  bool String(std::string& out) {
    if (!Take('"')) return false;
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      if (c == '"') return true;
      // Raw control characters are not allowed inside a JSON string; JsonString escapes them when
      // writing.
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ >= text_.size()) return false;
      const char e = text_[at_++];
      // Paired by position: the letter found at an index in kFrom stands for the character at that
      // index in kTo, as "n" at 5 for the newline.
      static const std::string kFrom = "\"\\/bfnrt", kTo = "\"\\/\b\f\n\r\t";
      const size_t simple = kFrom.find(e);
      if (simple != std::string::npos) {
        out += kTo[simple];
        continue;
      }
      unsigned code = 0;
      if (e != 'u' || !Hex4(code)) return false;
      // A lone low surrogate stands for a byte of a name that is not UTF-8.
      if (code >= 0xDC80 && code <= 0xDCFF) {
        out += static_cast<char>(code - 0xDC00);
      } else if (code >= 0xD800 && code <= 0xDBFF) {
        unsigned low = 0;
        if (!Take('\\') || !Take('u') || !Hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
        // A high surrogate must be followed at once by its low half. D83D with DE00 gives 0x10000
        // + (0x3D << 10) + 0x200 = 0x1F600.
        Utf8(0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00), out);
      } else {
        Utf8(code, out);
      }
    }
    return false;
  }
  bool Bare(std::string& out) {
    while (at_ < text_.size() && text_[at_] != ',' && text_[at_] != '}' && text_[at_] != ' ') out += text_[at_++];
    // The delimiter stays unread for the caller. An empty value, as in "a":, is an error.
    return !out.empty();
  }

  const std::string& text_;
  size_t at_ = 0;
};

bool Number(const std::string& text, int64_t& value) {
  if (text == "null") {
    // A null size becomes -1, which no real size can be; DoneBefore refuses it wherever it
    // compares sizes.
    value = -1;
    return true;
  }
  const auto parsed = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be used up, so "12x" is refused, as is a number too large for 64 bits.
  return parsed.ec == std::errc() && parsed.ptr == text.data() + text.size();
}
}  // namespace

bool ParseRecord(const std::string& line, Record& record) {
  // Filled apart and copied only when all checks pass, so a bad line leaves the caller's record
  // untouched. Names not known here are ignored.
  Record parsed;
  bool numbersWell = true, schemaSeen = false;
  const bool whole = FlatObject(line).Read([&](const std::string& name, const std::string& value, bool isString) {
    if (name == "schema") {
      int64_t schema = 0;
      // Once false it stays false, so a good number later in the line cannot make up for a bad one
      // before it.
      numbersWell = numbersWell && !isString && Number(value, schema);
      parsed.schema = static_cast<int>(schema);
      schemaSeen = true;
    } else if (name == "source_bytes" || name == "output_bytes") {
      numbersWell = numbersWell && !isString && Number(value, name == "source_bytes" ? parsed.sourceBytes : parsed.outputBytes);
    } else if (isString) {
      if (name == "source") parsed.source = value;
      if (name == "source_mtime") parsed.sourceMtime = value;
      if (name == "output") parsed.output = value;
      if (name == "status") parsed.status = value;
      if (name == "options") parsed.options = value;
      if (name == "version") parsed.version = value;
    }
  });
  // A record needs the current schema, a source and a status; the other fields may be missing and
  // then keep their defaults.
  if (!whole || !numbersWell || !schemaSeen || parsed.schema != kRecordSchema || parsed.source.empty() ||
      parsed.status.empty())
    return false;
  record = parsed;
  return true;
}

std::string OptionsDigest(const BatchChoices& c) {
  const jpegcodec::Options& o = c.options;
  std::ostringstream text;
  // Any change to this text, even to a name or the order, alters the digest, and records written
  // earlier then no longer match. -1 marks automatic subsampling and no background; colors are
  // widened first, so opaque white is 4294967295 and not -1.
  text << "choice=" << static_cast<int>(c.choice) << ";quality=" << o.quality << ";max-bytes=" << c.maxBytes
       << ";min-score=" << c.minScore << ";encoder=" << static_cast<int>(o.encoder)
       << ";chroma=" << o.chromaOffset << ";subsampling=" << (c.autoSubsampling ? -1 : static_cast<int>(o.subsampling))
       << ";progressive=" << o.progressive << ";optimize=" << o.optimize << ";metadata=" << c.keepMetadata
       << ";background=" << (c.background ? static_cast<long long>(*c.background) : -1LL)
       << ";skip-larger=" << c.pipeline.skipLarger << ";max-pixels=" << c.pipeline.maxPixels
       << ";timeout=" << c.pipeline.timeout;
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(Fnv1a64(text.str())));
  return hex;
}

bool ReadWholeFile(const std::string& path, std::string& bytes, int& error) {
  // "-" means standard input, which is left open after reading.
  const int fd = path == "-" ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0) {
    error = errno;
    return false;
  }
  // Opening a folder for reading succeeds, so it is told apart here, before the first read.
  if (S_ISDIR(st.st_mode)) {
    error = EISDIR;
    ::close(fd);
    return false;
  }
  char block[65536];
  for (;;) {
    const ssize_t n = ::read(fd, block, sizeof block);
    // A read broken off by a signal is simply tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : 0;
      break;
    }
    // Appended, not assigned: bytes keeps what it held before the call, and after a read error
    // also the part read so far.
    bytes.append(block, static_cast<size_t>(n));
  }
  if (fd != STDIN_FILENO) ::close(fd);
  return error == 0;
}

bool ResumeLog::Load(const std::string& path, int& error) {
  std::string all;
  // A missing file counts as an empty log, so a first run needs none; error still holds ENOENT
  // then. Any other failure returns false.
  if (!ReadWholeFile(path, all, error)) return error == ENOENT;
  size_t start = 0;
  // Only lines ended by a newline are taken, so a last line cut short when a run was stopped is
  // left out.
  for (size_t end; (end = all.find('\n', start)) != std::string::npos; start = end + 1) {
    Record record;
    // Lines that do not parse are passed over. A later record for the same source replaces the
    // earlier one, so the latest outcome counts.
    if (ParseRecord(all.substr(start, end - start), record)) last_[record.source] = record;
  }
  return true;
}

bool ResumeLog::DoneBefore(const Job& job, const std::string& digest, const std::string& version) const {
  const auto found = last_.find(job.source);
  if (found == last_.end()) return false;
  const Record& r = found->second;
  const SourceStamp stamp = StampOf(job.source);
  // A past result holds only for the same options, the same version and an unchanged source,
  // judged by size and modification time rather than content. A negative size in the fresh stamp
  // means no match.
  if (r.options != digest || r.version != version || stamp.bytes < 0 || r.sourceBytes != stamp.bytes ||
      r.sourceMtime != stamp.mtime)
    return false;
  // This outcome leaves no file behind, so there is no output to check.
  if (r.status == "not-smaller") return true;
  struct stat output;
  // The output must still be the one planned now and a regular file of the recorded size. If it
  // was deleted, or has another length, the job is done again.
  return r.status == "done" && r.output == job.output && r.outputBytes >= 0 && ::stat(job.output.c_str(), &output) == 0 &&
         S_ISREG(output.st_mode) && output.st_size == r.outputBytes;
}

}  // namespace batch
