// SPDX-License-Identifier: GPL-3.0-or-later
#include "Batch.h"

#include <QImage>
#include <algorithm>
#include <new>

#include "Files.h"
#include "JpegOptions.h"
#include "Reader.h"
#include "SafeWrite.h"
#include "Scores.h"
#include "Search.h"

namespace {
std::string ExtractFolder(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}
}  // namespace

std::string BatchRefusal(const BatchChoices& choices, int& status) {
  // Folders are made as each JPEG is written, so a run that writes none leaves none.
  if (choices.recursive) {
    const std::string same = InputIsOutput(choices.inputs, choices.outputDir);
    if (!same.empty()) {
      status = 2;
      return same;
    }
  }
  const std::string problem = OutputFolderProblem(choices.outputDir);
  status = problem.empty() ? 0 : 1;
  return problem;
}

namespace {
std::vector<Job> Planned(const BatchChoices& choices, PictureReader& reader) {
  PlanSettings plan;
  plan.outputDir = choices.outputDir;
  plan.recursive = choices.recursive;
  plan.overwrite = choices.overwrite;
  plan.outputExtension = formats::FormatOf(choices.fileFormat.kind).Extension();
  if (choices.recursive) plan.extensions = reader.Extensions();
  return PlanJobs(choices.inputs, plan);
}
}  // namespace

EncodeBatch::EncodeBatch(const BatchChoices& choices, PictureReader& reader)
    : choices_(choices),
      reader_(reader),
      jobs_(Planned(choices, reader)),
      outcomes_(jobs_.size()),
      finished_(new std::atomic<bool>[jobs_.size()]) {
  for (size_t i = 0; i < jobs_.size(); ++i) finished_[i].store(false);
}

void EncodeBatch::Run(int workers, const Events& events, work::Pool* pool) {
  workers = std::clamp(workers, 1, kMaxJobs);
  // Fewer inputs than workers: each search or score gets a share of the cores.
  threadsPerJob_ = std::max(1, workers / std::max(1, std::min(workers, static_cast<int>(jobs_.size()))));
  ForEachIndex(
      jobs_.size(), workers, [this, &events](size_t i, int slot) { Work(i, slot, events); }, &cancel_, pool);
}

void EncodeBatch::Cancel() {
  cancel_.store(true);
  for (jpegcodec::Watch& watch : watches_) watch.cancel.store(true);
}

void EncodeBatch::Work(size_t i, int slot, const Events& events) {
  if (events.started) events.started(i);
  BatchOutcome& outcome = outcomes_[i];
  if (!jobs_[i].error.empty()) {
    outcome.error = jobs_[i].error;
  } else {
    try {
      Do(jobs_[i], slot, outcome);
    } catch (const Left&) {
      return;
    } catch (const jpegcodec::Cancelled&) {
      return;
    } catch (const judge::Cancelled&) {
      return;
    } catch (const std::bad_alloc&) {
      outcome.error = "not enough memory";
    } catch (const std::exception& e) {
      outcome.error = e.what();
    }
  }
  finished_[i].store(true, std::memory_order_release);
  if (events.finished) events.finished(i);
}

// One input, start to end; the picture is dropped when it returns, so no more
// pictures are held than there are workers.
void EncodeBatch::Do(const Job& job, int slot, BatchOutcome& outcome) {
  QImage picture;
  std::shared_ptr<const colour::ColourSpace> colour;
  if (!reader_.Read(job.source, picture, outcome.error, slot, &colour)) return;
  if (Cancelled()) throw Left();
  jpegcodec::Options options = choices_.options;
  options.markers = MarkersFor(job.source, choices_.keepMetadata, colour);
  std::vector<uint8_t> jpeg;  // or the file of the format asked for
  if (choices_.fileFormat.kind != formats::Kind::Jpeg) {
    if (!ChooseInFormat(picture, colour, options, jpeg, outcome.error)) return;
  } else if (!Choose(picture, colour, options, jpeg, slot, outcome.error)) {
    return;
  }
  // Nothing is written once the batch is cancelled; a write under way completes.
  if (Cancelled()) throw Left();
  std::string reason;
  if (!MakeFolders(ExtractFolder(job.output), reason) ||
      !WriteOutputFile(job.output, jpeg, choices_.overwrite, slot, reason)) {
    outcome.error = reason;
    return;
  }
  outcome.bytesIn = FileSizeOf(job.source);
  outcome.bytesOut = static_cast<int64_t>(jpeg.size());
  outcome.quality = options.quality;
  outcome.subsampling = options.subsampling;
  if (!choices_.score) return;
  try {
    outcome.scores = Score(picture, jpeg, colour, &cancel_, choices_.fileFormat.kind);
  } catch (const judge::Cancelled&) {
    // The JPEG is written and stays: only its scores are missing.
  }
}

// The options and the JPEG to write. With automatic subsampling both 4:2:0 and 4:4:4
// meet the bound, and the bound's own measure picks: under a score the smaller JPEG,
// under a budget the higher score; a tie keeps 4:2:0.
bool EncodeBatch::Choose(const QImage& picture, const std::shared_ptr<const colour::ColourSpace>& colour,
                         jpegcodec::Options& options, std::vector<uint8_t>& jpeg, int slot, std::string& error) {
  if (!choices_.autoSubsampling) return Candidate(picture, colour, options, jpeg, nullptr, slot, error);
  bool found = false;
  double bestScore = 0;
  for (const jpegcodec::Subsampling subsampling : {jpegcodec::Subsampling::S420, jpegcodec::Subsampling::S444}) {
    jpegcodec::Options each = options;
    each.subsampling = subsampling;
    std::vector<uint8_t> bytes;
    std::string why;
    double score = 0;
    if (!Candidate(picture, colour, each, bytes, &score, slot, why)) {
      if (!found && error.empty()) error = why;
      continue;
    }
    const bool better = choices_.choice == QualityChoice::MinScore ? bytes.size() < jpeg.size() : score > bestScore;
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
// score, the SSIMULACRA 2 that automatic subsampling weighs a budget's JPEGs by.
bool EncodeBatch::Candidate(const QImage& picture, const std::shared_ptr<const colour::ColourSpace>& colour,
                            jpegcodec::Options& options, std::vector<uint8_t>& jpeg, double* score, int slot,
                            std::string& error) {
  if (!ChooseQuality(picture, colour, options, error)) return false;
  jpeg = EncodeAsTheWindow(picture, options, &watches_[slot]);
  if (choices_.choice == QualityChoice::MaxBytes && static_cast<int64_t>(jpeg.size()) > choices_.maxBytes) {
    // The search sizes through its own encoder; what is written must keep the bound.
    error = "quality " + std::to_string(options.quality) + " gives " +
            Count(static_cast<int64_t>(jpeg.size()), "byte") + ", above --max-bytes";
    return false;
  }
  if (score && choices_.choice == QualityChoice::MaxBytes) {
    judge::Control control;
    control.threads = threadsPerJob_;
    control.colour = colour;
    control.cancel = &cancel_;
    *score = judge::Ssimulacra2(picture, jpegcodec::Decode(jpeg.data(), jpeg.size(), &watches_[slot]), control);
  }
  return true;
}

// The window's search: the qualities its dialog finds.
bool EncodeBatch::ChooseQuality(const QImage& picture, const std::shared_ptr<const colour::ColourSpace>& colour,
                                jpegcodec::Options& options, std::string& error) const {
  judge::Control control;
  control.threads = threadsPerJob_;
  control.colour = colour;
  control.cancel = &cancel_;
  switch (choices_.choice) {
    case QualityChoice::Fixed:
      return true;
    case QualityChoice::MaxBytes: {
      const judge::SearchResult found = judge::HighestQualityWithin(picture, options, choices_.maxBytes, control);
      if (!found.Found()) error = "no quality gives a JPEG of at most " + Count(choices_.maxBytes, "byte");
      options.quality = found.quality;
      return found.Found();
    }
    case QualityChoice::MinScore: {
      const judge::Metric ssimulacra2 = [](const QImage& original, const QImage& distorted,
                                           const judge::Control& each) {
        return judge::Ssimulacra2(original, distorted, each);
      };
      const judge::SearchResult found =
          judge::LowestQualityScoring(picture, options, ssimulacra2, choices_.minScore, control);
      if (!found.Found())
        error = "no quality reaches a SSIMULACRA 2 score of " + NumberCell(choices_.minScore, 2).text;
      options.quality = found.quality;
      return found.Found();
    }
  }
  return false;
}

std::vector<std::string> EncodeBatch::Columns() const {
  std::vector<std::string> columns = {"source", "output", "bytes_in", "bytes_out", "ratio", "quality"};
  if (choices_.score) columns.insert(columns.end(), {"ssimulacra2", "butteraugli", "psnr"});
  columns.push_back("error");
  // Only automatic subsampling makes it differ from file to file; after the others,
  // so that readers of the columns before keep them where they were.
  if (choices_.autoSubsampling) columns.push_back("subsampling");
  return columns;
}

std::vector<Cell> EncodeBatch::Row(size_t i) const {
  const BatchOutcome& o = outcomes_[i];
  const size_t errorColumn = 6 + (choices_.score ? 3 : 0);
  std::vector<Cell> row(errorColumn + 1 + (choices_.autoSubsampling ? 1 : 0));
  row[0] = TextCell(jobs_[i].source);
  if (!o.error.empty()) {
    row[errorColumn] = TextCell(o.error);
    return row;
  }
  row[1] = TextCell(jobs_[i].output);
  row[2] = IntegerCell(o.bytesIn);
  row[3] = IntegerCell(o.bytesOut);
  if (o.bytesIn > 0) row[4] = NumberCell(static_cast<double>(o.bytesOut) / static_cast<double>(o.bytesIn), 4);
  row[5] = IntegerCell(o.quality);
  if (choices_.score) {
    row[6] = NumberCell(o.scores.ssimulacra2, 2);
    row[7] = NumberCell(o.scores.butteraugli, 3);
    row[8] = NumberCell(o.scores.psnr, 2);
  }
  if (choices_.autoSubsampling) row.back() = TextCell(jpegcodec::NamesOf(o.subsampling).command);
  return row;
}

Report EncodeBatch::MakeReport() const {
  Report report;
  report.columns = Columns();
  for (size_t i = 0; i < jobs_.size(); ++i)
    if (Finished(i)) report.rows.push_back(Row(i));
  return report;
}

bool EncodeBatch::AnyFailed() const {
  for (size_t i = 0; i < jobs_.size(); ++i)
    if (Finished(i) && !outcomes_[i].error.empty()) return true;
  return false;
}
