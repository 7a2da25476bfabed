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
};
