// SPDX-License-Identifier: GPL-3.0-or-later
// The difference maps of the shown pair: the error map of the JPEG against the
// original and the Butteraugli distance map, each made once per pair (off the window's
// thread for large pictures) and kept until the pair changes. Painting only reads them.
#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <cstdint>
#include <functional>
#include <memory>

#include "Scores.h"

class TDifferenceMaps : public QObject {
  Q_OBJECT
 public:
  // Pictures up to this many pixels get their map at once; larger ones on a worker.
  static constexpr int64_t kAtOnce = int64_t(1) << 20;

  struct Map {
    enum class State { Ready, Pending, Failed };
    State state = State::Pending;
    QImage image;    // when ready; while a Butteraugli map is pending, the last one
    QString reason;  // when failed
  };

  TDifferenceMaps();
  // Cancels the map under way and waits for its worker.
  ~TDifferenceMaps() override;

  // The error map of this pair coloured at this amplification; Ready follows a
  // pending one.
  Map ErrorMap(const QImage& original, const QImage& distorted, int amplification);
  // The coloured distance map of this result.
  Map ButteraugliMap(const std::shared_ptr<const judge::ButteraugliResult>& result);
  // The map of a Butteraugli run still under way, whose distances are filled in place
  // as its tiles come (done: their rects, in order). Coloured here a tile at a time:
  // a large map coloured whole on a worker for each tile was outrun by the next tile
  // and showed nothing new until the run ended.
  Map ButteraugliTiles(const std::shared_ptr<const judge::ButteraugliResult>& result,
                       const std::vector<QRect>& done);
  // Drops every map and the work under way.
  void Forget();

 signals:
  // A map that was pending is made (or failed); ask again.
  void Ready();

 private:
  // Which map of which pair: the pictures' cache keys, or the Butteraugli result.
  struct Key {
    char kind = 0;
    int64_t original = 0, distorted = 0;
    std::shared_ptr<const judge::ButteraugliResult> result;
    bool operator==(const Key& o) const {
      return kind == o.kind && original == o.original && distorted == o.distorted && result == o.result;
    }
  };
  struct Job;
  // The raw map for this key: kept, made here, or handed to the worker.
  Map Make(const Key& key, int64_t pixels, std::function<QImage(const judge::Control&)> make);
  void Keep(const Key& key, QImage raw, QString reason);

  QThreadPool pool_;
  std::shared_ptr<Job> job_;
  // The last map made (or failed), its key, and its copy coloured for an amplification.
  Key key_;
  bool made_ = false;
  QImage raw_;
  QString reason_;
  int shownAmplification_ = 0;
  QImage shown_;
  // The last Butteraugli map made, and its result.
  QImage lastButteraugli_;
  std::shared_ptr<const judge::ButteraugliResult> lastResult_;
  // The run under way's map, and how many of its tiles it has.
  std::shared_ptr<const judge::ButteraugliResult> tilesResult_;
  QImage tilesImage_;
  size_t tilesColoured_ = 0;
};
