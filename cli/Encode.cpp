// SPDX-License-Identifier: GPL-3.0-or-later
#include "Encode.h"

#include <unistd.h>

#include <QImage>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>
#include <mutex>
#include <new>
#include <thread>

#include "Encoder.h"
#include "Files.h"
#include "JpegOptions.h"
#include "Plan.h"
#include "Reader.h"
#include "Report.h"
#include "SafeWrite.h"
#include "Search.h"

namespace {
// A bar on standard error while it is a terminal; errors are printed over it.
class Progress {
 public:
  explicit Progress(size_t total) : total_(total), shown_(::isatty(STDERR_FILENO) == 1) { Draw(); }
  ~Progress() {
    if (shown_) std::fputs("\r\033[K", stderr);
  }
  void Done() {
    const std::lock_guard<std::mutex> lock(mutex_);
    ++done_;
    Draw();
  }
  void Error(const std::string& message) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (shown_) std::fputs("\r\033[K", stderr);
    Complain(message);
    Draw();
  }

 private:
  void Draw() {
    if (!shown_) return;
    const int width = 30;
    const int filled = total_ ? static_cast<int>(done_ * width / total_) : width;
    std::fprintf(stderr, "\r[%s%s] %zu/%zu", std::string(filled, '#').c_str(),
                 std::string(width - filled, ' ').c_str(), done_, total_);
    std::fflush(stderr);
  }

  std::mutex mutex_;
  size_t total_, done_ = 0;
  bool shown_;
};

struct Outcome {
  std::string error;
  int64_t bytesIn = -1, bytesOut = -1;
  int quality = 0;
  jpegcodec::Subsampling subsampling = jpegcodec::Subsampling::S420;
  Scored scores;
};

class Batch {
 public:
  Batch(const CliArguments& arguments, PictureReader& reader, std::vector<Job> jobs)
      : arguments_(arguments), reader_(reader), jobs_(std::move(jobs)), outcomes_(jobs_.size()) {}

  void Run(int workers) {
    Progress progress(jobs_.size());
    progress_ = &progress;
    // Fewer inputs than workers: each search or score gets a share of the cores.
    threadsPerJob_ = std::max(1, workers / std::max(1, std::min(workers, static_cast<int>(jobs_.size()))));
    ForEachIndex(jobs_.size(), workers, [this](size_t i, int slot) { Work(i, slot); });
    progress_ = nullptr;
  }

  Report MakeReport() const {
    Report report;
    report.columns = {"source", "output", "bytes_in", "bytes_out", "ratio", "quality"};
    if (arguments_.score) report.columns.insert(report.columns.end(), {"ssimulacra2", "butteraugli", "psnr"});
    report.columns.push_back("error");
    // Only auto makes the subsampling differ from file to file; after the others, so
    // that readers of the columns before keep them where they were.
    const size_t errorColumn = report.columns.size() - 1;
    if (arguments_.autoSubsampling) report.columns.push_back("subsampling");
    for (size_t i = 0; i < jobs_.size(); ++i) {
      const Outcome& o = outcomes_[i];
      std::vector<Cell> row(report.columns.size());
      row[0] = TextCell(jobs_[i].source);
      if (o.error.empty()) {
        row[1] = TextCell(jobs_[i].output);
        row[2] = IntegerCell(o.bytesIn);
        row[3] = IntegerCell(o.bytesOut);
        if (o.bytesIn > 0)
          row[4] = NumberCell(static_cast<double>(o.bytesOut) / static_cast<double>(o.bytesIn), 4);
        row[5] = IntegerCell(o.quality);
        if (arguments_.score) {
          row[6] = NumberCell(o.scores.ssimulacra2, 2);
          row[7] = NumberCell(o.scores.butteraugli, 3);
          row[8] = NumberCell(o.scores.psnr, 2);
        }
        if (arguments_.autoSubsampling) row.back() = TextCell(jpegcodec::NamesOf(o.subsampling).command);
      } else {
        row[errorColumn] = TextCell(o.error);
      }
      report.rows.push_back(std::move(row));
    }
    return report;
  }

  bool AnyFailed() const {
    for (const Outcome& outcome : outcomes_)
      if (!outcome.error.empty()) return true;
    return false;
  }

 private:
  void Work(size_t i, int slot) {
    Outcome& outcome = outcomes_[i];
    if (!jobs_[i].error.empty()) {
      outcome.error = jobs_[i].error;
    } else {
      try {
        Do(jobs_[i], slot, outcome);
      } catch (const std::bad_alloc&) {
        outcome.error = "not enough memory";
      } catch (const std::exception& e) {
        outcome.error = e.what();
      }
    }
    if (!outcome.error.empty()) progress_->Error(jobs_[i].source + ": " + outcome.error);
    progress_->Done();
  }

  // One input, start to end; the picture is dropped when it returns, so no more
  // pictures are held than there are workers.
  void Do(const Job& job, int slot, Outcome& outcome) {
    QImage picture;
    std::shared_ptr<const colour::ColourSpace> colour;
    if (!reader_.Read(job.source, picture, outcome.error, slot, &colour)) return;
    jpegcodec::Options options = arguments_.options;
    options.markers = MarkersFor(job.source, arguments_.keepMetadata, colour);
    std::vector<uint8_t> jpeg;
    if (!Choose(picture, colour, options, jpeg, outcome.error)) return;
    std::string reason;
    if (!MakeFolders(ExtractFolder(job.output), reason) ||
        !WriteOutputFile(job.output, jpeg, arguments_.overwrite, slot, reason)) {
      outcome.error = reason;
      return;
    }
    outcome.bytesIn = FileSizeOf(job.source);
    outcome.bytesOut = static_cast<int64_t>(jpeg.size());
    outcome.quality = options.quality;
    outcome.subsampling = options.subsampling;
    if (arguments_.score) outcome.scores = Score(picture, jpeg, colour);
  }

  // The options and the JPEG to write. With --subsampling auto both 4:2:0 and 4:4:4
  // meet the bound, and the bound's own measure picks: under a score the smaller JPEG,
  // under a budget the higher score; a tie keeps 4:2:0.
  bool Choose(const QImage& picture, const std::shared_ptr<const colour::ColourSpace>& colour, jpegcodec::Options& options, std::vector<uint8_t>& jpeg,
              std::string& error) const {
    if (!arguments_.autoSubsampling) return Candidate(picture, colour, options, jpeg, nullptr, error);
    bool found = false;
    double bestScore = 0;
    for (const jpegcodec::Subsampling subsampling : {jpegcodec::Subsampling::S420, jpegcodec::Subsampling::S444}) {
      jpegcodec::Options each = options;
      each.subsampling = subsampling;
      std::vector<uint8_t> bytes;
      std::string why;
      double score = 0;
      if (!Candidate(picture, colour, each, bytes, &score, why)) {
        if (!found && error.empty()) error = why;
        continue;
      }
      const bool better = arguments_.choice == QualityChoice::MinScore ? bytes.size() < jpeg.size() : score > bestScore;
      if (!found || better) {
        options = each;
        jpeg = std::move(bytes);
        bestScore = score;
      }
      found = true;
    }
    if (found) error.clear();
    return found;
  }

  // The quality for the options as the window's search finds it, and its JPEG; with
  // score, the SSIMULACRA 2 that --subsampling auto weighs a budget's JPEGs by.
  bool Candidate(const QImage& picture, const std::shared_ptr<const colour::ColourSpace>& colour, jpegcodec::Options& options, std::vector<uint8_t>& jpeg, double* score,
                 std::string& error) const {
    if (!ChooseQuality(picture, colour, options, error)) return false;
    jpeg = EncodeAsTheWindow(picture, options);
    if (arguments_.choice == QualityChoice::MaxBytes && static_cast<int64_t>(jpeg.size()) > arguments_.maxBytes) {
      // The search sizes through its own encoder; what is written must keep the bound.
      error = "quality " + std::to_string(options.quality) + " gives " +
              Count(static_cast<int64_t>(jpeg.size()), "byte") + ", above --max-bytes";
      return false;
    }
    if (score && arguments_.choice == QualityChoice::MaxBytes) {
      judge::Control control;
      control.threads = threadsPerJob_;
      control.colour = colour;
      *score = judge::Ssimulacra2(picture, jpegcodec::Decode(jpeg.data(), jpeg.size()), control);
    }
    return true;
  }

  // The window's search: the qualities its dialog finds.
  bool ChooseQuality(const QImage& picture, const std::shared_ptr<const colour::ColourSpace>& colour, jpegcodec::Options& options,
                     std::string& error) const {
    judge::Control control;
    control.threads = threadsPerJob_;
    control.colour = colour;
    switch (arguments_.choice) {
      case QualityChoice::Fixed:
        return true;
      case QualityChoice::MaxBytes: {
        const judge::SearchResult found =
            judge::HighestQualityWithin(picture, options, arguments_.maxBytes, control);
        if (!found.Found())
          error = "no quality gives a JPEG of at most " + Count(arguments_.maxBytes, "byte");
        options.quality = found.quality;
        return found.Found();
      }
      case QualityChoice::MinScore: {
        const judge::Metric ssimulacra2 = [](const QImage& original, const QImage& distorted,
                                             const judge::Control& each) {
          return judge::Ssimulacra2(original, distorted, each);
        };
        const judge::SearchResult found =
            judge::LowestQualityScoring(picture, options, ssimulacra2, arguments_.minScore, control);
        if (!found.Found())
          error = "no quality reaches a SSIMULACRA 2 score of " + NumberCell(arguments_.minScore, 2).text;
        options.quality = found.quality;
        return found.Found();
      }
    }
    return false;
  }

  static std::string ExtractFolder(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  }

  const CliArguments& arguments_;
  PictureReader& reader_;
  const std::vector<Job> jobs_;
  std::vector<Outcome> outcomes_;
  Progress* progress_ = nullptr;
  int threadsPerJob_ = 1;
};
}  // namespace

int RunEncode(const CliArguments& arguments, PictureReader& reader) {
  // Folders are made as each JPEG is written, so a run that writes none leaves none.
  if (arguments.recursive) {
    const std::string same = InputIsOutput(arguments.inputs, arguments.outputDir);
    if (!same.empty()) {
      Complain(same);
      return 2;
    }
  }
  const std::string problem = OutputFolderProblem(arguments.outputDir);
  if (!problem.empty()) {
    Complain(problem);
    return 1;
  }
  PlanSettings plan;
  plan.outputDir = arguments.outputDir;
  plan.recursive = arguments.recursive;
  plan.overwrite = arguments.overwrite;
  if (arguments.recursive) plan.extensions = reader.Extensions();
  InstallCleanupOnSignals();
  Batch batch(arguments, reader, PlanJobs(arguments.inputs, plan));
  batch.Run(Workers(arguments.jobs));
  if (!PrintAndClose(FormatReport(batch.MakeReport(), arguments.format))) return 1;
  return batch.AnyFailed() ? 1 : 0;
}
