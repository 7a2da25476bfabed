// SPDX-License-Identifier: GPL-3.0-or-later
#include "Batch.h"

#include <QImage>
#include <QString>
#include <algorithm>
#include <cmath>
#include <new>

#include "ColourSpace.h"
#include "Files.h"
#include "JpegOptions.h"
#include "Reader.h"
#include "SafeWrite.h"
#include "Watchdog.h"
#include "Scores.h"
#include "Search.h"

namespace batch {

namespace {
std::string ExtractFolder(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}
}  // namespace

Why BatchRefusal(const BatchChoices& choices, int& status) {
  // Folders are made as each JPEG is written, so a run that writes none leaves none.
  if (choices.recursive) {
    Why same = InputIsOutput(choices.inputs, choices.outputDir);
    if (!same.Empty()) {
      status = 2;
      return same;
    }
  }
  Why problem = OutputFolderProblem(choices.outputDir);
  status = problem.Empty() ? 0 : 1;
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
  return JobsOfThisRun(PlanJobs(choices.inputs, plan), choices.pipeline);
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
  Watchdog watchdog(choices_.pipeline.timeout, workers, [this](int slot) { Expire(slot); });
  ForEachIndex(
      jobs_.size(), workers,
      [this, &events, &watchdog](size_t i, int slot) {
        watchdog.Start(slot);
        Work(i, slot, events);
        watchdog.Stop(slot);
      },
      &cancel_, pool);
}

void EncodeBatch::Cancel() {
  cancel_.store(true);
  for (int slot = 0; slot < kMaxJobs; ++slot) {
    stop_[slot].store(true);
    watches_[slot].cancel.store(true);
  }
}

void EncodeBatch::Expire(int slot) {
  timedOut_[slot].store(true);
  stop_[slot].store(true);
  watches_[slot].cancel.store(true);
}

void EncodeBatch::Stretch::operator()(double share) const {
  if (*report) (*report)(At(std::clamp(share, 0.0, 1.0)));
}

void EncodeBatch::Work(size_t i, int slot, const Events& events) {
  // The slot's last input may have timed out; a Cancel meanwhile still holds.
  timedOut_[slot].store(false);
  stop_[slot].store(false);
  watches_[slot].cancel.store(false);
  if (Cancelled()) {
    stop_[slot].store(true);
    watches_[slot].cancel.store(true);
  }
  if (events.started) events.started(i);
  BatchOutcome& outcome = outcomes_[i];
  if (!jobs_[i].refusal.Empty()) {
    outcome.why = jobs_[i].refusal;
  } else {
    const std::function<void(double)> report = [&events, i](double share) {
      if (events.progress) events.progress(i, share);
    };
    // Given up after --timeout: a row that says so; left by Cancel: no row.
    const auto left = [&] { return timedOut_[slot].load() && !Cancelled(); };
    try {
      Do(jobs_[i], slot, outcome, Stretch{&report});
    } catch (const Left&) {
      if (!left()) return;
    } catch (const jpegcodec::Cancelled&) {
      if (!left()) return;
    } catch (const judge::Cancelled&) {
      if (!left()) return;
    } catch (const std::bad_alloc&) {
      outcome.why = Because(Reason::NoMemory);
    } catch (const std::exception& e) {
      outcome.why = Because(Reason::Message, {e.what()});
    }
    if (left()) {
      outcome = BatchOutcome();
      outcome.why = Because(Reason::TimedOut, {QString::number(choices_.pipeline.timeout).toStdString()});
    }
  }
  finished_[i].store(true, std::memory_order_release);
  if (events.finished) events.finished(i);
}

// One input, start to end; the picture is dropped when it returns, so no more
// pictures are held than there are workers.
void EncodeBatch::Do(const Job& job, int slot, BatchOutcome& outcome, const Stretch& progress) {
  // Reading and a fixed quality's encode take about as long; a search, most of it.
  const double read = 0.1, chosen = choices_.choice == QualityChoice::Fixed ? 0.6 : 0.9;
  QImage picture;
  std::shared_ptr<const colour::ColourSpace> colour;
  outcome.why = OverPixelLimit(job.source, choices_.pipeline.maxPixels);
  if (!outcome.why.Empty() || !reader_.Read(job.source, picture, outcome.why, slot, &colour)) return;
  outcome.colour = colour;
  if (stop_[slot].load()) throw Left();
  outcome.why = OverPixelLimit(picture.width(), picture.height(), choices_.pipeline.maxPixels);
  if (!outcome.why.Empty()) return;
  progress(read);
  jpegcodec::Options options = choices_.options;
  options.markers = MarkersFor(job.source, choices_.keepMetadata, colour);
  std::vector<uint8_t> jpeg;  // or the file of the format asked for
  if (choices_.fileFormat.kind != formats::Kind::Jpeg) {
    if (!ChooseInFormat(picture, colour, options, jpeg, slot, outcome.why)) return;
  } else if (!Choose(picture, colour, options, jpeg, slot, outcome.why, progress.Part(read, chosen))) {
    return;
  }
  // Nothing is written once the batch is cancelled or the input timed out; a write
  // under way completes.
  if (stop_[slot].load()) throw Left();
  const int64_t sourceBytes = FileSizeOf(job.source);
  if (choices_.pipeline.skipLarger && static_cast<int64_t>(jpeg.size()) >= sourceBytes) {
    outcome.why = Because(Reason::NotSmaller, {std::to_string(jpeg.size()), std::to_string(sourceBytes)});
    outcome.bytesIn = sourceBytes;
    outcome.bytesOut = static_cast<int64_t>(jpeg.size());
    outcome.quality = options.quality;
    return;
  }
  Why reason;
  if (!MakeFolders(ExtractFolder(job.output), reason) ||
      !WriteOutputFile(job.output, jpeg, choices_.overwrite, slot, reason)) {
    outcome.why = reason;
    return;
  }
  progress(chosen);
  outcome.bytesIn = sourceBytes;
  outcome.bytesOut = static_cast<int64_t>(jpeg.size());
  outcome.quality = options.quality;
  outcome.subsampling = options.subsampling;
  if (!choices_.score) return;
  try {
    outcome.scores = Score(picture, jpeg, colour, &stop_[slot], choices_.fileFormat.kind);
  } catch (const judge::Cancelled&) {
    // The JPEG is written and stays: only its scores are missing.
  }
}

// The options and the JPEG to write. With automatic subsampling both 4:2:0 and 4:4:4
// meet the bound, and the bound's own measure picks: under a score the smaller JPEG,
// under a budget the higher score; a tie keeps 4:2:0.
bool EncodeBatch::Choose(const QImage& picture, const std::shared_ptr<const colour::ColourSpace>& colour,
                         jpegcodec::Options& options, std::vector<uint8_t>& jpeg, int slot, Why& error,
                         const Stretch& progress) {
  if (!choices_.autoSubsampling)
    return Candidate(picture, colour, options, jpeg, nullptr, slot, error, progress);
  bool found = false;
  double bestScore = 0;
  double part = 0;
  for (const jpegcodec::Subsampling subsampling : {jpegcodec::Subsampling::S420, jpegcodec::Subsampling::S444}) {
    jpegcodec::Options each = options;
    each.subsampling = subsampling;
    std::vector<uint8_t> bytes;
    Why why;
    double score = 0;
    const Stretch half = progress.Part(part, part + 0.5);
    part += 0.5;
    if (!Candidate(picture, colour, each, bytes, &score, slot, why, half)) {
      if (!found && error.Empty()) error = why;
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
  if (found) error = {};
  return found;
}

// The quality for the options as the window's search finds it, and its JPEG; with
// score, the SSIMULACRA 2 that automatic subsampling weighs a budget's JPEGs by.
bool EncodeBatch::Candidate(const QImage& picture, const std::shared_ptr<const colour::ColourSpace>& colour,
                            jpegcodec::Options& options, std::vector<uint8_t>& jpeg, double* score, int slot,
                            Why& error, const Stretch& progress) {
  if (!ChooseQuality(picture, colour, options, slot, error, progress)) return false;
  jpeg = EncodeAsTheWindow(picture, options, &watches_[slot]);
  if (choices_.choice == QualityChoice::MaxBytes && static_cast<int64_t>(jpeg.size()) > choices_.maxBytes) {
    // The search sizes through its own encoder; what is written must keep the bound.
    error = Because(Reason::AboveBudget, {std::to_string(options.quality), std::to_string(jpeg.size()),
                                          std::to_string(choices_.maxBytes)});
    return false;
  }
  if (score && choices_.choice == QualityChoice::MaxBytes) {
    judge::Control control;
    control.threads = threadsPerJob_;
    control.colour = colour;
    control.cancel = &stop_[slot];
    *score = judge::Ssimulacra2(picture, jpegcodec::Decode(jpeg.data(), jpeg.size(), &watches_[slot]), control);
  }
  return true;
}

// The window's search: the qualities its dialog finds.
bool EncodeBatch::ChooseQuality(const QImage& picture, const std::shared_ptr<const colour::ColourSpace>& colour,
                                jpegcodec::Options& options, int slot, Why& error, const Stretch& progress) const {
  judge::Control control;
  control.threads = threadsPerJob_;
  control.colour = colour;
  control.cancel = &stop_[slot];
  control.progress = progress;
  switch (choices_.choice) {
    case QualityChoice::Fixed:
      return true;
    case QualityChoice::MaxBytes: {
      const judge::SearchResult found = judge::HighestQualityWithin(picture, options, choices_.maxBytes, control);
      if (!found.Found()) {
        // A profile the JPEG must carry may outweigh any picture on its own.
        const size_t profile = options.markers ? options.markers->icc.size() : 0;
        error = Because(Reason::NoQualityWithin, {std::to_string(choices_.maxBytes)});
        if (profile > 0) error.args.push_back(std::to_string(profile));
      }
      options.quality = found.quality;
      return found.Found();
    }
    case QualityChoice::MinScore: {
      if (!judge::HasSsimulacra2(picture.size())) {
        error = Because(Reason::NoScoreForTinyPicture, {std::to_string(judge::kSsimulacra2MinSide),
                                                        std::to_string(picture.width()),
                                                        std::to_string(picture.height())});
        return false;
      }
      const judge::Metric ssimulacra2 = [](const QImage& original, const QImage& distorted,
                                           const judge::Control& each) {
        return judge::Ssimulacra2(original, distorted, each);
      };
      const judge::SearchResult found =
          judge::LowestQualityScoring(picture, options, ssimulacra2, choices_.minScore, control);
      if (!found.Found()) error = Because(Reason::NoQualityReaches, {NumberCell(choices_.minScore, 2).text});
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
  // done, exists or failed: the error column holds a skip's reason too.
  columns.push_back("status");
  if (choices_.colorColumn) columns.push_back("color");
  return columns;
}

std::vector<Cell> EncodeBatch::Row(size_t i) const {
  const BatchOutcome& o = outcomes_[i];
  const size_t errorColumn = 6 + (choices_.score ? 3 : 0);
  std::vector<Cell> row(errorColumn + 2 + (choices_.autoSubsampling ? 1 : 0) + (choices_.colorColumn ? 1 : 0));
  row[0] = TextCell(jobs_[i].source);
  row[errorColumn + 1 + (choices_.autoSubsampling ? 1 : 0)] = TextCell(StatusName(o.Result()));
  const std::string colour = ColourColumn(o.colour);
  if (choices_.colorColumn && !colour.empty()) row.back() = TextCell(colour);
  if (!o.why.Empty()) {
    row[errorColumn] = TextCell(InEnglish(o.why));
    return row;
  }
  row[1] = TextCell(jobs_[i].output);
  row[2] = IntegerCell(o.bytesIn);
  row[3] = IntegerCell(o.bytesOut);
  if (o.bytesIn > 0) row[4] = NumberCell(static_cast<double>(o.bytesOut) / static_cast<double>(o.bytesIn), 4);
  row[5] = IntegerCell(o.quality);
  if (choices_.score) {
    // A picture below 8x8 pixels has no SSIMULACRA 2 score: an empty cell, null in JSON.
    if (!std::isnan(o.scores.ssimulacra2)) row[6] = NumberCell(o.scores.ssimulacra2, 2);
    row[7] = NumberCell(o.scores.butteraugli, 3);
    row[8] = NumberCell(o.scores.psnr, 2);
  }
  if (choices_.autoSubsampling) row[errorColumn + 1] = TextCell(jpegcodec::NamesOf(o.subsampling).command);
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
    if (Finished(i) && outcomes_[i].Result() == Status::Failed) return true;
  return false;
}

}  // namespace batch
