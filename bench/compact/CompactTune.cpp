// SPDX-License-Identifier: GPL-3.0-or-later
// Tuning the compact encoder (not run by scripts/bench). Prints each photograph's byte
// ratio at equal score against the standard encoder, the mean over the photographs
// tuned on and the held-out one's (chelsea), for:
//   --ablation                   every technique switched off in turn
//   NAME=V1,V2,...               each value of one tuning number (or technique: 0 off, 1 on)
//   --monotonic                  qualities 1..100 whose JPEG is smaller than the one below
//   --time                       a whole encode of the 24-megapixel photograph, both encoders
//   --stages                     the processor time of each stage of that compact encode, on one thread
// --butteraugli adds the Butteraugli ratio (slow); --step N the quality step (4).
#include <QElapsedTimer>
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <sys/resource.h>

#include <ctime>

#include "BenchSupport.h"
#include "Analysis.h"
#include "Plan.h"
#include "Curves.h"
#include "Writer.h"

namespace {

// Below this quality Butteraugli stays above the range compared; not scoring there
// halves the time a configuration takes.
constexpr int kButteraugliFrom = 62;

// What every job is compared against: standard[i] is the standard encoder's curve for photos[i],
// so both vectors must be filled in the same order and over the same qualities. main measures
// these curves once before the jobs, so a further configuration costs only the compact encoder's
// own curves.
struct Run {
  std::vector<TrainingPhoto> photos;
  std::vector<std::vector<CurvePoint>> standard;
  std::vector<int> qualities;
  bool butteraugli = false;

  // A ratio below 1 means the compact encoder needs fewer bytes for the same score. Without
  // butteraugli set, its columns print 0, which then stands for not measured.
  void Evaluate(const std::string& label, const compact::Options& options) const {
    double sums[2][2] = {}, counts[2] = {};
    std::printf("%s\n", label.c_str());
    for (size_t i = 0; i < photos.size(); ++i) {
      const auto curve = MeasureCurve(photos[i].image, CompactEncoder(options), qualities, butteraugli, kButteraugliFrom);
      const double s = MeanByteRatio(curve, standard[i], Metric::Ssimulacra2, 60, 85);
      const double b = butteraugli ? MeanByteRatio(curve, standard[i], Metric::Butteraugli, 0.6, 2.0) : 0;
      // Used as an index: 0 gathers the photographs tuned on, 1 the held-out one. Both counts are
      // divisors below, so each group needs a photograph; the list from TrainingPhotos gives five
      // and one.
      const int held = photos[i].name.find("chelsea") != std::string::npos;
      sums[held][0] += s;
      sums[held][1] += b;
      counts[held] += 1;
      std::printf("  %-18s ssimulacra2 %.4f butteraugli %.4f\n", photos[i].name.c_str(), s, b);
    }
    std::printf("  tuned-on mean ssimulacra2 %.4f butteraugli %.4f | held-out ssimulacra2 %.4f butteraugli %.4f | all %.4f %.4f\n",
                sums[0][0] / counts[0], sums[0][1] / counts[0], sums[1][0] / counts[1], sums[1][1] / counts[1],
                (sums[0][0] + sums[1][0]) / (counts[0] + counts[1]), (sums[0][1] + sums[1][1]) / (counts[0] + counts[1]));
    // Output to a pipe or a file is held back in blocks; flushing lets the finished configurations
    // of a long run be read as they come.
    std::fflush(stdout);
  }
};

// User plus system time of the whole process, its threads added up: four threads busy for 1 s
// count as 4 s.
double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Unlike CpuSeconds this counts the calling thread alone, so work handed to another thread would
// not show in it.
double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return now.tv_sec + now.tv_nsec / 1e9;
}

// The stages of a baseline compact encode at quality 85, band by band on this thread
// alone, three times (the first pays for the process's fresh memory).
void PrintStages(const QImage& photo) {
  const compact::Pixels pixels = PhotoPixels(photo);
  compact::Options options;
  options.quality = 85;
  for (int run = 0; run < 3; ++run) {
    double t = ThreadSeconds();
    // Returns the time since the previous call and restarts the count, so the calls must follow
    // the stages in the order they run.
    const auto lap = [&t] {
      const double now = ThreadSeconds(), seconds = now - t;
      t = now;
      return seconds;
    };
    const compact::Plan plan = compact::MakePlan(pixels, options);
    const compact::Geometry& g = plan.geometry;
    const double planned = lap();
    compact::CoefficientStore store(g);
    const double allocated = lap();
    const compact::WorkspacePtr workspace = compact::MakeWorkspace();
    // A single element is enough because one thread quantises every band and passes the same one
    // each time; bands, in contrast, gets an element per band.
    std::vector<compact::AcCounts> ac(1);
    std::vector<compact::SymbolCounts> bands;
    double counting = 0;
    for (int y = 0; y < g.mcuRows; y += 8) {
      // The last band takes what is left: 20 MCU rows go as 8, 8 and 4.
      const int rows = std::min(8, g.mcuRows - y);
      compact::QuantiseMcus(plan, pixels, compact::Rect{0, y, g.mcuColumns, rows}, store, nullptr, workspace.get(),
                            &ac[0]);
      // Counting happens inside the quantising lap, so it is timed separately here without
      // touching t, then taken off that lap below.
      const double before = ThreadSeconds();
      bands.emplace_back();
      store.Count(g, y, rows, bands.back());
      counting += ThreadSeconds() - before;
    }
    // Merged before the lap is taken, so its time is booked under quantising, not under writing.
    const compact::SymbolCounts counts = compact::SymbolCounts::Merge(bands, ac, g.components);
    const double quantised = lap() - counting;
    const size_t bytes = store.Write(plan, false, 0, {}, &counts).size();
    const double written = lap();
    std::printf("plan %.3f s, blocks' store %.3f s, quantise %.3f s, DC count %.3f s, write %.3f s: %zu bytes\n",
                planned, allocated, quantised, counting, written, bytes);
  }
}

// The pointer leads into the caller's own t, so writing through it changes that tuning, and it is
// valid only as long as t is. An unknown name gives nullptr.
double* Field(compact::Tuning& t, const std::string& name) {
  const std::map<std::string, double*> fields = {
      {"lumaBase", &t.lumaBase},     {"lumaSlope", &t.lumaSlope},     {"lumaPower", &t.lumaPower},
      {"chromaBase", &t.chromaBase}, {"chromaSlope", &t.chromaSlope}, {"chromaPower", &t.chromaPower},
      {"lambda", &t.lambda},         {"maskRef", &t.maskRef},         {"maskPower", &t.maskPower},
      {"maskLow", &t.maskLow},       {"maskHigh", &t.maskHigh},       {"deadZone", &t.deadZone}};
  auto it = fields.find(name);
  return it == fields.end() ? nullptr : it->second;
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  // This mode, --stages and --time are recognised only as the sole argument. Next to others they
  // end up among the jobs, where they are rejected as unknown with exit code 2.
  if (argc == 2 && !std::strcmp(argv[1], "--monotonic")) {
    for (const TrainingPhoto& photo : TrainingPhotos()) {
      size_t last = 0;
      std::printf("%-18s", photo.name.c_str());
      for (int quality = 1; quality <= 100; ++quality) {
        const size_t bytes = CompactEncoder({})(photo.image, quality).size();
        // Compares with the quality just below, not with the largest size so far: sizes 100, 90,
        // 95 report only the 90. Quality 1 is never reported, as last starts at 0.
        if (bytes < last) std::printf(" q%d (%zu < %zu)", quality, bytes, last);
        last = bytes;
      }
      std::printf("\n");
    }
    return 0;
  }
  if (argc == 2 && !std::strcmp(argv[1], "--stages")) {
    PrintStages(Photo24mp());
    return 0;
  }
  if (argc == 2 && !std::strcmp(argv[1], "--time")) {
    const QImage photo = Photo24mp();
    const char* names[] = {"all", "no trellis", "no masking", "sharp chroma", "none", "all, 1 thread"};
    for (int i = 0; i < 6; ++i) {
      compact::Options options;
      compact::Techniques* t = &options.techniques;
      if (i == 1) t->trellis = false;
      if (i == 2) t->masking = false;
      if (i == 3) t->sharpChroma = !t->sharpChroma;
      if (i == 4) *t = {false, false, false, false, false};
      if (i == 5) options.threads = 1;
      // Wall and processor time: on a busy machine only the latter compares.
      QElapsedTimer timer;
      timer.start();
      // The standard encode is measured again for each configuration, so both sides of a ratio
      // come from neighbouring moments and similar machine load.
      double cpu = CpuSeconds();
      StandardEncoder()(photo, 85);
      const double standard = timer.nsecsElapsed() / 1e9, standardCpu = CpuSeconds() - cpu;
      timer.restart();
      cpu = CpuSeconds();
      CompactEncoder(options)(photo, 85);
      const double compact = timer.nsecsElapsed() / 1e9, compactCpu = CpuSeconds() - cpu;
      std::printf("%-16s standard %.3f s (cpu %.3f), compact %.3f s (cpu %.3f), ratio %.2f (cpu %.2f)\n", names[i],
                  standard, standardCpu, compact, compactCpu, compact / standard, compactCpu / standardCpu);
    }
    return 0;
  }
  Run run;
  int step = 4;
  std::vector<std::string> jobs;
  // All arguments are read before anything is measured, so --step and --butteraugli hold for the
  // whole run wherever they stand. A --step with no value after it becomes a job and is rejected
  // as unknown.
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--butteraugli")) run.butteraugli = true;
    else if (!std::strcmp(argv[i], "--step") && i + 1 < argc) step = std::atoi(argv[++i]);
    else jobs.push_back(argv[i]);
  }
  run.qualities = Qualities(step);
  run.photos = TrainingPhotos();
  for (const TrainingPhoto& photo : run.photos)
    run.standard.push_back(MeasureCurve(photo.image, StandardEncoder(), run.qualities, run.butteraugli, kButteraugliFrom));
  compact::Tuning base = compact::DefaultTuning();
  compact::Techniques techniques;
  // Settings given as NAME=V apply to all that follows.
  for (const std::string& job : jobs) {
    if (job == "--ablation") {
      run.Evaluate("all techniques", {});
      const char* names[] = {"tunedTables", "trellis", "masking", "sharpChroma"};
      for (int t = 0; t < 4; ++t) {
        compact::Options options;
        options.tuning = &base;
        // Must keep the order of names. It is rebuilt on each pass because it points into that
        // pass's own options.
        bool* flags[] = {&options.techniques.tunedTables, &options.techniques.trellis, &options.techniques.masking,
                         &options.techniques.sharpChroma};
        *flags[t] = !*flags[t];
        // The flag is read after the flip, so a technique that is on by default is labelled
        // "without" and one that is off by default "with".
        run.Evaluate(std::string(*flags[t] ? "with " : "without ") + names[t], options);
      }
      compact::Options none;
      none.techniques = {false, false, false, false, false};
      run.Evaluate("none (classic tables, rounding, box chroma)", none);
      continue;
    }
    const size_t eq = job.find('=');
    const std::string name = eq == std::string::npos ? job : job.substr(0, eq);
    const std::map<std::string, bool*> switches = {{"tunedTables", &techniques.tunedTables},
                                                   {"trellis", &techniques.trellis},
                                                   {"masking", &techniques.masking},
                                                   {"sharpChroma", &techniques.sharpChroma}};
    // Only the exact text "1" switches a technique on; any other value switches it off. The flag
    // stays in techniques for the NAME=V jobs after this one.
    if (switches.count(name) && eq != std::string::npos) {
      *switches.at(name) = job.substr(eq + 1) == "1";
      compact::Options options;
      options.tuning = &base;
      options.techniques = techniques;
      run.Evaluate(job, options);
      continue;
    }
    // A name without "=" gets no field, even a known one, and so ends the run as unknown.
    double* field = eq == std::string::npos ? nullptr : Field(base, name);
    if (!field) {
      std::fprintf(stderr, "unknown: %s\n", job.c_str());
      return 2;
    }
    std::string values = job.substr(eq + 1);
    double last = *field;
    for (size_t at = 0; at <= values.size();) {
      const size_t comma = std::min(values.find(',', at), values.size());
      // Writes into base, which the options reach by pointer, so Evaluate sees the new value.
      // After "lambda=1,2" the 2 stays in force for later jobs.
      last = *field = std::atof(values.substr(at, comma - at).c_str());
      compact::Options options;
      options.tuning = &base;
      options.techniques = techniques;
      run.Evaluate(job.substr(0, eq) + "=" + values.substr(at, comma - at), options);
      at = comma + 1;
    }
    *field = last;
  }
  return 0;
}
