// SPDX-License-Identifier: GPL-3.0-or-later
// Scores a preview against its picture off the window's thread: SSIMULACRA 2 and PSNR
// on a worker of the window's own, Butteraugli on one worker for the whole process
// (its tiles take every core, so two never run at once), the tiles under the view
// first. A new preview cancels what ran for the last; results for a preview no longer
// current are dropped (work::Latest). Workers hold only shared copies of the pictures
// and never touch this object: results come back as queued calls. A worker that
// cannot start is reported as the scores' failure.
#pragma once

#include <QImage>
#include <QObject>
#include <QRect>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

#include "Scores.h"
#include "Work.h"

enum class ScoreMetric { Ssimulacra2, Butteraugli, Psnr };

// The computations the runner calls; tests put in their own.
struct ScoreMetrics {
  using Score = std::function<double(const QImage&, const QImage&, const judge::Control&)>;
  Score ssimulacra2, psnr;
  std::function<judge::ButteraugliResult(const QImage&, const QImage&, const judge::Control&,
                                         const judge::ButteraugliTiling&)>
      butteraugli;

  static ScoreMetrics Judge();
};

class TScoreLane;

class TScoreRunner : public QObject {
  Q_OBJECT
 public:
  explicit TScoreRunner(ScoreMetrics metrics = ScoreMetrics::Judge(), QObject* parent = nullptr);
  // Cancels everything; waits for the Butteraugli tiles in flight, so that nothing of
  // this window's runs after it.
  ~TScoreRunner() override;

  // Scores the preview (the JPEG as the window decoded it) against the original:
  // SSIMULACRA 2 and PSNR, and Butteraugli too when asked. Both pictures are shared,
  // never copied, and only read by the workers. colour is the original's colour space,
  // which the JPEG carries too (null: sRGB); a JPEG file of another space gives its
  // own as distortedColour, and the workers then score both as a screen shows them.
  void Start(const QImage& original, const QImage& distorted, bool butteraugli,
             std::shared_ptr<const colour::ColourSpace> colour = nullptr,
             std::optional<std::shared_ptr<const colour::ColourSpace>> distortedColour = std::nullopt);
  // Butteraugli for the preview of the last Start; nothing without one.
  void StartButteraugli();
  // Forgets the current preview: nothing more arrives for it.
  void Cancel();
  // The parts of the picture on screen (picture coordinates): Butteraugli's tiles
  // there go first, also in a run under way.
  void SetView(std::vector<QRect> visible);

 signals:
  void Progress(double fraction);                 // of SSIMULACRA 2
  void Scored(ScoreMetric metric, double value);  // SSIMULACRA 2 or PSNR
  // A tile of Butteraugli's map, as the run goes on (rect.width() values a row).
  void ButteraugliTile(QRect rect, std::shared_ptr<const std::vector<float>> map);
  void ButteraugliScored(std::shared_ptr<const judge::ButteraugliResult> result);
  void Failed(ScoreMetric metric, QString reason);

 private:
  struct Job;
  // Has `deliver` run on this object's thread, unless the runner is gone or has
  // moved to another preview by then.
  static void Post(const Job& job, std::function<void(TScoreRunner&)> deliver);
  std::shared_ptr<Job> MakeJob(const std::atomic<bool>* cancel) const;
  static bool InOneSpace(Job& job, std::initializer_list<ScoreMetric> metrics);
  static void RunFast(Job& job);
  static void RunButteraugli(Job& job);
  // The lane's worker could not start: the job's scores fail with the reason.
  void StartFailed(const std::shared_ptr<Job>& job, std::initializer_list<ScoreMetric> metrics);

  ScoreMetrics metrics_;
  work::Latest results_;
  work::Latest::Run run_;  // the current preview's
  std::unique_ptr<TScoreLane> fast_;
  QImage original_;
  QImage distorted_;
  std::shared_ptr<const colour::ColourSpace> colour_;
  std::optional<std::shared_ptr<const colour::ColourSpace>> distortedColour_;
  std::shared_ptr<std::atomic<bool>> butteraugliCancel_;
  std::shared_ptr<judge::TileOrder> order_ = std::make_shared<judge::TileOrder>();
};
