// SPDX-License-Identifier: GPL-3.0-or-later
// ﾌｧｲﾙ → フォルダーに適用: the choices judged on one picture applied to many files or
// folders, through the batch engine lumesa-cli runs too (batch/Batch.h), off the
// window's thread. Its results table opens any row's picture in the main window.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "EncoderChoices.h"
#include "Reasons.h"
#include "Report.h"
#include "Work.h"

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStyledItemDelegate;
class QTableWidget;
class TIniFile;
namespace batch {
struct BatchChoices;
}

class TBatchWindow : public QDialog {
  Q_OBJECT
 public:
  enum class Target { Quality, Score, Bytes };

  explicit TBatchWindow(QWidget* parent);
  ~TBatchWindow() override;

  // Where the encoder's options come from: the main window's, read again as the
  // window opens and at each start.
  void FollowEncoder(std::function<EncoderSettings()> current) { encoderSource_ = std::move(current); }
  // The main window's choices: the slider's quality and the encoder's options.
  void TakeChoices(int quality);

  void Load(const TIniFile& ini);
  // Writes section [batch] when a value differs from its default or the section is
  // already in the file.
  void Save(TIniFile& ini) const;

  void AddInputs(const QStringList& paths);
  // What Start would run, or false with the reason shown.
  bool MakeChoices(batch::BatchChoices& choices);
  void Start();
  // Frees the window at once; the batch stops in the background.
  void Cancel();
  bool Running() const { return run_ != nullptr; }
  // A batch runs, or a cancelled one has not ended yet.
  bool Busy() const;
  // Cancels a running batch and waits for every batch to end.
  void CancelAndWait();
  // The finished rows as the command line's CSV report.
  std::string Csv() const;
  void SaveCsv();

  QListWidget* Inputs = nullptr;
  QPushButton* AddFilesButton = nullptr;
  QPushButton* AddFolderButton = nullptr;
  QPushButton* RemoveButton = nullptr;
  QCheckBox* Subfolders = nullptr;
  QLineEdit* OutputFolder = nullptr;
  QPushButton* OutputButton = nullptr;
  QCheckBox* Replace = nullptr;
  QRadioButton* QualityTarget = nullptr;
  QSpinBox* Quality = nullptr;
  QRadioButton* ScoreTarget = nullptr;
  QDoubleSpinBox* MinScore = nullptr;
  QRadioButton* BytesTarget = nullptr;
  QSpinBox* MaxBytes = nullptr;
  QCheckBox* Scores = nullptr;
  QLabel* EncoderLine = nullptr;
  QPushButton* StartButton = nullptr;
  QPushButton* CancelButton = nullptr;
  QPushButton* CsvButton = nullptr;
  QProgressBar* Progress = nullptr;
  QLabel* CurrentFile = nullptr;
  QTableWidget* Results = nullptr;
  QLabel* Totals = nullptr;

 signals:
  // A row was double-clicked: open its source in the main window at its quality.
  void OpenRequested(const QString& path, int quality);
  // A batch started or ended.
  void RunningChanged(bool running);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Run;
  struct Finished {
    std::vector<batch::Cell> cells;  // as lumesa-cli reports them, for the CSV
    std::string source, output;
    batch::Why why;
    int64_t bytesIn = 0, bytesOut = 0;
    int quality = 0;
    batch::Status Result() const { return batch::StatusOf(why); }
  };

  void ChooseFiles();
  void ChooseFolder();
  void ChooseOutput();
  void Planned(size_t total, std::vector<std::string> columns);
  void RowStarted(size_t index, const std::string& source);
  void RowProgress(size_t index, double share);
  void RowFinished(size_t index, Finished row);
  void ShowProgress();
  // A path as the table shows it: below the source (or output) folder it was found in.
  QString Relative(const std::string& path) const;
  // The label of the check box that replaces existing JPEGs, without its key.
  QString ReplaceLabel() const;
  void Ended(bool cancelled, const QString& failure);
  void ShowTotals();
  void SetRunning(bool running);
  Target ChosenTarget() const;
  void TakeEncoder();

  std::function<EncoderSettings()> encoderSource_;
  EncoderSettings encoder_;
  QString inputFolder_;
  std::vector<std::string> columns_;
  std::map<size_t, Finished> rows_;  // by input, so the CSV keeps the inputs' order
  struct Working {
    std::string source;
    double share = 0;  // of the input's work, 0 to 1
  };
  std::map<size_t, Working> working_;
  // The folders the rows are shown below: the inputs as chosen, and the output folder.
  std::vector<std::string> roots_;
  QStyledItemDelegate* reasonDelegate_ = nullptr;
  size_t total_ = 0;
  work::Latest results_;
  // Joins the cancelled runs that have ended.
  void Prune();

  std::unique_ptr<Run> run_;
  std::vector<std::unique_ptr<Run>> retired_;  // cancelled, maybe still reading
};
