// SPDX-License-Identifier: GPL-3.0-or-later
// The size curve and the quality search in the window: their window and dialog, and
// the background work behind them. A new picture or new encoder options restart the
// curve and cancel a search; results that come too late are dropped.
#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <memory>
#include <vector>

#include "Curve.h"
#include "JpegCodec.h"
#include "Search.h"
#include "Work.h"

class QAction;
class QLabel;
class TCurveWindow;
class TWindowRoles;
class TQualitySearchDialog;

class TCurveTools : public QObject {
  Q_OBJECT
 public:
  explicit TCurveTools(TWindowRoles& form);
  ~TCurveTools() override;

  QAction* CurveAction = nullptr;   // 判定 → サイズ曲線
  QAction* SearchAction = nullptr;  // 判定 → 画質を探す

  void ShowCurve();
  void ShowSearch();

  // The score of the curve and the search; SSIMULACRA 2 unless a test says otherwise.
  void SetMetric(judge::Metric metric) { metric_ = std::move(metric); }

  TCurveWindow* Window() const { return window_; }
  TQualitySearchDialog* Dialog() const { return dialog_; }
  int CurvesStarted() const { return curvesStarted_; }
  bool CurveFinished() const { return curveFinished_ && (!other_.run || other_.finished); }
  bool Searching() const { return search_ != nullptr; }

  // What a curve or a search is computed from: the encoder's picture and options.
  struct Input {
    QImage picture;
    jpegcodec::Options options;
  };
  struct Run;

 private:
  bool CurrentInput(Input& input) const;
  void PreviewChanged();
  void StartCurve(const Input& input);
  void StopCurve();
  // Runs a curve of the input on a thread of its own, its results sent to the window
  // through run's channel; other: the other encoder's, to compare with.
  bool LaunchCurve(Run& run, const Input& input, const judge::Metric& metric, bool other);
  void CurvePoint(const judge::CurvePoint& point);
  void CurveScoresFailed(const QString& message);
  void CurveEnded(const QString& failure);
  void OtherPoint(const judge::CurvePoint& point);
  void OtherEnded(const QString& failure);
  // Both encoders compared (score against size) when the user asks and scores are on.
  bool Comparing() const;
  void ShowCurveStatus();
  // 判定 → スコアを計算 changed: the curve and the search follow it.
  void ScoresSwitched();
  void ShowScoreChoice();
  static QString ScoresOffText();
  void StartSearch(bool byBytes, double target);
  void CancelSearch(const QString& why);
  void SearchEnded(bool byBytes, double target, const judge::SearchResult& result, const QString& failure);
  void Retire(std::unique_ptr<Run>& run);
  // Starts run's thread; false (and the run done) when no thread can start.
  static bool Launch(Run& run, std::function<void()> body);
  static QString NoThreadText();

  TWindowRoles& form_;
  judge::Metric metric_;
  // The scores' colour space for the loaded picture, as the preview's scores take it.
  std::shared_ptr<const colour::ColourSpace> SourceColour() const;
  TCurveWindow* window_ = nullptr;
  TQualitySearchDialog* dialog_ = nullptr;
  QLabel* result_ = nullptr;  // the last search's answer on the status line

  std::unique_ptr<Run> curve_;
  Input curveInput_;
  bool curveValid_ = false;  // curveInput_'s curve is computed or being computed
  bool curveFinished_ = false;
  bool curveScores_ = false;  // curveInput_'s curve is scored
  int curvesStarted_ = 0;
  work::Latest curveResults_;
  std::vector<judge::CurvePoint> curvePoints_;
  QString curveNote_;  // why scores or the curve stopped

  // The other encoder's curve, while both are compared.
  struct OtherCurve {
    explicit OtherCurve(work::Latest::Post post);
    ~OtherCurve();
    std::unique_ptr<Run> run;
    work::Latest results;
    std::vector<judge::CurvePoint> points;
    bool finished = false;
    QString note;
  };
  OtherCurve other_;
  bool bothEncoders_ = false;  // the window's check box
  bool curveCompared_ = false;  // curveInput_'s curve has the other encoder's beside it

  std::unique_ptr<Run> search_;
  Input searchInput_;
  work::Latest searchResults_;
  bool searchByBytes_ = true;

  std::vector<std::unique_ptr<Run>> retired_;  // cancelled, finishing in the background
};
