// SPDX-License-Identifier: GPL-3.0-or-later
#include "BatchWindow.h"

#include <QCheckBox>
#include <QColor>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScreen>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>

#include "Batch.h"
#include "BatchReasons.h"
#include "IniFile.h"
#include "JpegOptions.h"
#include "Reader.h"
#include "Ui.h"

namespace {
// Load and Save both read and write under this section name, so changing it would orphan the
// choices already stored in users' settings.
const char kSection[] = "batch";
// Save indexes this list with the Target value as a number, and Load pairs it with the radio
// buttons in the order quality, score, bytes. The three orders have to stay the same, and the
// words themselves are what the settings hold.
const char* const kTargetNames[] = {"quality", "score", "bytes"};
// These two defaults fill the spin boxes, stand in for unusable settings in Load, and are what
// Save compares against to see whether anything was changed.
constexpr double kDefaultScore = 80.0;
constexpr int kDefaultBytes = 1000000;

// File names are bytes; the list shows them as the system decodes them.
std::string Bytes(const QString& path) { return QFile::encodeName(path).toStdString(); }
// The reverse of Bytes: a path goes through this pair each time it passes between the widgets and
// the engine, so both have to use the same system encoding.
QString Shown(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

// Wraps a call as an event for the owner's thread, so a worker can hand over results without
// touching a widget itself. The queued connection keeps the calls in the order they were posted,
// and Qt drops those still waiting when the owner is destroyed.
work::Latest::Post QueuedInto(QObject* owner) {
  return [owner](std::function<void()> call) { QMetaObject::invokeMethod(owner, std::move(call), Qt::QueuedConnection); };
}

// The proposed output folder: beside the inputs' folder, never the folder itself, so
// a source is never in the way.
QString ProposedOutput(const QString& input) {
  // For /photos/trip/a.png or the folder /photos/trip, the folder is /photos/trip, its name is
  // trip, and the result is /photos/trip-jpeg.
  const QFileInfo info(input);
  QDir folder = info.isDir() ? QDir(info.absoluteFilePath()) : info.absoluteDir();
  // The name has to be read before cdUp moves folder to its parent.
  const QString name = folder.dirName();
  // The root has no name and no parent: the empty result leaves the output field empty for the
  // user to fill.
  if (!folder.cdUp() || name.isEmpty()) return QString();
  return folder.filePath(name + "-jpeg");
}

// The map keeps only the untranslated titles, marked so that the translation tools find them; tr
// runs at each call and so follows the language then in use. A metric's name is the same in every
// language, and a column not known here is shown under its own name.
QString ColumnTitle(const std::string& column) {
  static const std::map<std::string, const char*> titles = {
      {"source", QT_TRANSLATE_NOOP("TBatchWindow", "元の画像")},
      {"output", QT_TRANSLATE_NOOP("TBatchWindow", "JPEG")},
      {"bytes_in", QT_TRANSLATE_NOOP("TBatchWindow", "元のバイト数")},
      {"bytes_out", QT_TRANSLATE_NOOP("TBatchWindow", "JPEG のバイト数")},
      {"ratio", QT_TRANSLATE_NOOP("TBatchWindow", "比")},
      {"quality", QT_TRANSLATE_NOOP("TBatchWindow", "画質")},
      {"error", QT_TRANSLATE_NOOP("TBatchWindow", "理由")},
      {"status", QT_TRANSLATE_NOOP("TBatchWindow", "結果")},
  };
  const auto found = titles.find(column);
  if (found != titles.end()) return TBatchWindow::tr(found->second);
  if (column == "ssimulacra2") return "SSIMULACRA 2";
  if (column == "butteraugli") return "Butteraugli";
  if (column == "psnr") return "PSNR";
  return QString::fromStdString(column);
}

// The table elides paths at the left, so a file's own name stays; a reason keeps its
// start instead.
class ElideDelegate : public QStyledItemDelegate {
 public:
  // The parent owns the delegate; the table does not take it over when it is set for a column.
  ElideDelegate(Qt::TextElideMode mode, QObject* parent) : QStyledItemDelegate(parent), mode_(mode) {}

 protected:
  // The view hands its own elide mode in with the option. Overwriting it here, after the base
  // class has filled in the item's data, changes one column and leaves the table's setting for the
  // others.
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    option->textElideMode = mode_;
  }

 private:
  Qt::TextElideMode mode_;
};
}  // namespace

// One batch: its thread and what it shares with the window.
struct TBatchWindow::Run {
  // The window owns a Run through a pointer, and the worker thread keeps a plain pointer to it.
  // That holds because the destructor joins the thread before any member goes away.
  explicit Run(work::Latest& latest) : results(latest.Begin()) {}
  work::Latest::Run results;
  batch::PictureReader reader;
  // Atomic because the worker reads it without the mutex when it reports how the batch ended.
  std::atomic<bool> cancel{false};
  std::mutex mutex;  // guards engine: Cancel may come as it ends
  // Points at an engine on the worker's stack, so it is null before the engine is built and again
  // before it is destroyed.
  batch::EncodeBatch* engine = nullptr;
  // Set as the worker's last step. Prune and Busy read it to tell a thread that is finished from
  // one still winding down.
  std::atomic<bool> done{false};
  std::thread thread;

  void Cancel() {
    // The flag and the pointer are handled under one lock, so a cancel is not lost whichever comes
    // first: with an engine published it is told here, and without one Publish finds the flag set
    // and tells it then.
    const std::lock_guard<std::mutex> lock(mutex);
    cancel.store(true);
    if (engine) engine->Cancel();
  }
  // The batch Cancel reaches while it runs.
  void Publish(batch::EncodeBatch* running) {
    const std::lock_guard<std::mutex> lock(mutex);
    engine = running;
    if (running && cancel.load()) running->Cancel();
  }
  ~Run() {
    // A thread that failed to start is not joinable, and joining it would throw. Otherwise this
    // blocks until the worker returns, so call Cancel first where the wait should be short.
    if (thread.joinable()) thread.join();
  }
};

// Builds the widgets, then connects them, and calls SetRunning and ShowTotals last because both
// touch controls made earlier. Slots that can show dialogs or start work go through HandleEvent.
TBatchWindow::TBatchWindow(QWidget* parent) : QDialog(parent), results_(QueuedInto(this)) {
  setWindowTitle(tr("フォルダーに適用"));
  setModal(false);

  Inputs = new QListWidget;
  Inputs->setSelectionMode(QAbstractItemView::ExtendedSelection);
  Inputs->setAcceptDrops(true);
  // In a scrolling widget the drag events arrive at the viewport, not at the list, so the viewport
  // has to accept drops and carry the event filter.
  Inputs->viewport()->setAcceptDrops(true);
  Inputs->viewport()->installEventFilter(this);
  Inputs->setToolTip(tr("ファイルやフォルダーをここにドロップできます"));
  // The list shrinks to a few lines before the results table does.
  Inputs->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
  Inputs->setMinimumHeight(Inputs->fontMetrics().height() * 4);
  AddFilesButton = new QPushButton(tr("ファイルを追加(&I)..."));
  AddFolderButton = new QPushButton(tr("フォルダーを追加(&D)..."));
  RemoveButton = new QPushButton(tr("取り除く(&R)"));
  Subfolders = new QCheckBox(tr("サブフォルダーも含める(&U)"));
  auto* inputButtons = new QVBoxLayout;
  inputButtons->addWidget(AddFilesButton);
  inputButtons->addWidget(AddFolderButton);
  inputButtons->addWidget(RemoveButton);
  inputButtons->addStretch();
  auto* inputRow = new QHBoxLayout;
  inputRow->addWidget(Inputs, 1);
  inputRow->addLayout(inputButtons);
  auto* inputBox = new QGroupBox(tr("元の画像"));
  auto* inputLayout = new QVBoxLayout(inputBox);
  inputLayout->addLayout(inputRow);
  inputLayout->addWidget(Subfolders);

  OutputFolder = new QLineEdit;
  OutputButton = new QPushButton(tr("選ぶ(&B)..."));
  Replace = new QCheckBox(tr("既存の JPEG を置き換える(&E)"));
  auto* outputLabel = new QLabel(tr("出力フォルダー(&O)"));
  // The buddy makes the label's shortcut letter move the focus to the field.
  outputLabel->setBuddy(OutputFolder);
  auto* outputRow = new QHBoxLayout;
  outputRow->addWidget(outputLabel);
  outputRow->addWidget(OutputFolder, 1);
  outputRow->addWidget(OutputButton);

  QualityTarget = new QRadioButton(tr("画質(&Q)"));
  QualityTarget->setChecked(true);
  Quality = new QSpinBox;
  Quality->setRange(1, 100);
  Quality->setValue(90);
  ScoreTarget = new QRadioButton(tr("SSIMULACRA 2 がこの値に届く最も低い画質(&S)"));
  MinScore = new QDoubleSpinBox;
  MinScore->setRange(-100.0, 100.0);
  MinScore->setDecimals(1);
  MinScore->setValue(kDefaultScore);
  BytesTarget = new QRadioButton(tr("この大きさに収まる最も高い画質(&Y)"));
  MaxBytes = new QSpinBox;
  // The upper end is the largest int, the type the spin box holds, so an int from the settings can
  // only be too small, never too large.
  MaxBytes->setRange(1, 2147483647);
  MaxBytes->setValue(kDefaultBytes);
  MaxBytes->setGroupSeparatorShown(true);
  MaxBytes->setSuffix(tr(" バイト"));
  // Editing a number also selects its kind of target. Code that sets one of these values without
  // meaning to choose the kind has to block the signals, as TakeChoices and Load do.
  connect(Quality, &QSpinBox::valueChanged, this, [this] { QualityTarget->setChecked(true); });
  connect(MinScore, &QDoubleSpinBox::valueChanged, this, [this] { ScoreTarget->setChecked(true); });
  connect(MaxBytes, &QSpinBox::valueChanged, this, [this] { BytesTarget->setChecked(true); });
  Scores = new QCheckBox(tr("スコアも計算する(&C)"));
  EncoderLine = new QLabel;
  EncoderLine->setWordWrap(true);
  auto* targetBox = new QGroupBox(tr("画質の決め方"));
  // The radio buttons all get this box as their parent, which is what makes checking one uncheck
  // the others.
  auto* targets = new QGridLayout(targetBox);
  targets->addWidget(QualityTarget, 0, 0);
  targets->addWidget(Quality, 0, 1);
  targets->addWidget(ScoreTarget, 1, 0);
  targets->addWidget(MinScore, 1, 1);
  targets->addWidget(BytesTarget, 2, 0);
  targets->addWidget(MaxBytes, 2, 1);
  targets->addWidget(Scores, 3, 0, 1, 2);
  targets->addWidget(EncoderLine, 4, 0, 1, 2);

  Progress = new QProgressBar;
  // A range of 0 to 0 would make Qt show a busy animation, so an idle bar gets one empty step
  // instead.
  Progress->setRange(0, 1);
  Progress->setValue(0);
  CurrentFile = new QLabel;
  CurrentFile->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // Several files are worked on at once: the line wraps rather than widening the window.
  CurrentFile->setWordWrap(true);
  CurrentFile->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  // The table starts without columns: they depend on the choices and arrive with Planned.
  Results = new QTableWidget(0, 0);
  Results->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Results->setSelectionBehavior(QAbstractItemView::SelectRows);
  Results->verticalHeader()->setVisible(false);
  Results->setWordWrap(false);
  Results->setTextElideMode(Qt::ElideLeft);
  // Used for the reason column alone, where Planned installs it.
  reasonDelegate_ = new ElideDelegate(Qt::ElideRight, Results);
  Results->setToolTip(tr("ダブルクリックでその画像をメインウィンドウで開きます"));
  Totals = new QLabel;

  auto* buttons = new QDialogButtonBox;
  StartButton = buttons->addButton(tr("開始(&T)"), QDialogButtonBox::ActionRole);
  CancelButton = buttons->addButton(tr("中止(&A)"), QDialogButtonBox::ActionRole);
  CsvButton = buttons->addButton(tr("CSV で保存(&V)..."), QDialogButtonBox::ActionRole);
  QPushButton* close = buttons->addButton(QDialogButtonBox::Close);
  close->setText(tr("閉じる"));
  StartButton->setDefault(true);

  connect(AddFilesButton, &QPushButton::clicked, this, [this] { HandleEvent([this] { ChooseFiles(); }); });
  connect(AddFolderButton, &QPushButton::clicked, this, [this] { HandleEvent([this] { ChooseFolder(); }); });
  // Deleting a list item also takes it out of its list.
  connect(RemoveButton, &QPushButton::clicked, this, [this] { qDeleteAll(Inputs->selectedItems()); });
  connect(OutputButton, &QPushButton::clicked, this, [this] { HandleEvent([this] { ChooseOutput(); }); });
  connect(StartButton, &QPushButton::clicked, this, [this] { HandleEvent([this] { Start(); }); });
  connect(CancelButton, &QPushButton::clicked, this, [this] { Cancel(); });
  connect(CsvButton, &QPushButton::clicked, this, [this] { HandleEvent([this] { SaveCsv(); }); });
  // Closing the window leaves a batch running; the main window asks before it closes.
  connect(close, &QPushButton::clicked, this, &QDialog::hide);
  // Table row n is the nth entry of rows_, because RowFinished inserts both at the same place;
  // sorting the table would break this. Only a row that is Done is opened, together with the
  // quality it was encoded at.
  connect(Results, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
    const auto found = std::next(rows_.begin(), row);
    if (row < 0 || row >= static_cast<int>(rows_.size()) || found->second.Result() != batch::Status::Done) return;
    emit OpenRequested(Shown(found->second.source), found->second.quality);
  });

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(inputBox, 1);
  layout->addLayout(outputRow);
  layout->addWidget(Replace);
  layout->addWidget(targetBox);
  layout->addWidget(Progress);
  layout->addWidget(CurrentFile);
  layout->addWidget(Results, 3);
  layout->addWidget(Totals);
  layout->addWidget(buttons);
  // No taller than the screen leaves room for, frame included, so its buttons show on
  // a small screen too; the results table gives way first.
  const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
  // With 1366 x 728 available, the room is 1326 x 668 and the window opens at 900 x 668.
  const QSize room = screen ? screen->availableGeometry().size() - QSize(40, 60) : QSize(760, 760);
  resize(std::min(900, room.width()), std::min(760, room.height()));
  SetRunning(false);
  ShowTotals();
}

TBatchWindow::~TBatchWindow() {
  // The result channel is closed before the run is cancelled. The members are destroyed after this
  // body, and destroying a Run joins its thread, so the workers, which hold a pointer to this
  // window, have ended before the destructor returns.
  results_.Close();
  if (run_) run_->Cancel();
  // The runs end at their next row, or once the picture being read is in.
}

// Takes over a quality from outside and refreshes the encoder line. While a batch runs it does
// nothing, so the window goes on showing what that batch was started with.
void TBatchWindow::TakeChoices(int quality) {
  if (Running()) return;
  {
    // Without the blocker, valueChanged would check the quality button and discard a chosen score
    // or size target.
    const QSignalBlocker quiet(Quality);  // the kind of target stays as it was
    Quality->setValue(quality);
  }
  TakeEncoder();
}

void TBatchWindow::TakeEncoder() {
  // With no source set, the settings last taken stay in use.
  if (encoderSource_) encoder_ = encoderSource_();
  const EncoderSettings& encoder = encoder_;
  QStringList parts;
  // The encoder's name is looked up in the encoder dialog's translations, so both windows show the
  // same words.
  parts << QCoreApplication::translate("TEncoderDialog", jpegcodec::NamesOf(encoder.encoder).shown);
  parts << QString::fromUtf8(jpegcodec::NamesOf(encoder.subsampling).setting);
  // Settings that are off or at zero are left out to keep the line short. Optimized tables are
  // named only for the standard encoder, even if the setting is on for another.
  if (encoder.chromaOffset != 0) parts << tr("色差の画質 %1").arg(encoder.chromaOffset, 0, 10);
  if (encoder.progressive) parts << tr("プログレッシブ");
  if (encoder.optimize && encoder.encoder == jpegcodec::Encoder::Standard) parts << tr("ハフマン表を最適化");
  parts << (encoder.metadata ? tr("メタデータを残す") : tr("メタデータなし"));
  QRgb background;
  if (encoder.BackgroundColour(background))
    parts << tr("背景 %1").arg(QColor(background).name());
  EncoderLine->setText(tr("エンコーダー: %1 (判定 → エンコーダーの設定 のとおり)").arg(parts.join(tr("、"))));
}

// Quality is also the answer when neither of the other buttons is checked.
TBatchWindow::Target TBatchWindow::ChosenTarget() const {
  if (ScoreTarget->isChecked()) return Target::Score;
  if (BytesTarget->isChecked()) return Target::Bytes;
  return Target::Quality;
}

// Restores the choices that Save writes. A missing or unusable entry falls back to its default
// without a message.
void TBatchWindow::Load(const TIniFile& ini) {
  inputFolder_ = Shown(ini.ReadString(kSection, "folder", ""));
  OutputFolder->setText(Shown(ini.ReadString(kSection, "output", "")));
  Subfolders->setChecked(ini.ReadBool(kSection, "subfolders", false));
  const std::string target = ini.ReadString(kSection, "target", "");
  QRadioButton* targets[] = {QualityTarget, ScoreTarget, BytesTarget};
  // Checked first, so an empty or unknown target name leaves quality chosen.
  QualityTarget->setChecked(true);
  for (int i = 0; i < 3; ++i)
    if (target == kTargetNames[i]) targets[i]->setChecked(true);
  // A value out of range or not a number is the default; the spin boxes would clamp it.
  bool ok = false;
  // An empty or malformed entry leaves ok false. A stored 250 gives 80.0, where the spin box would
  // have made it 100.0.
  const double score = QString::fromStdString(ini.ReadString(kSection, "min_score", "")).toDouble(&ok);
  // The target was restored above; without these blockers, setting the values would check the
  // score or size button over it. They last until the function returns.
  const QSignalBlocker quietScore(MinScore), quietBytes(MaxBytes);
  MinScore->setValue(ok && std::isfinite(score) && score >= MinScore->minimum() && score <= MinScore->maximum()
                         ? score
                         : kDefaultScore);
  const int bytes = ini.ReadInteger(kSection, "max_bytes", kDefaultBytes);
  // Zero and negative sizes become 1000000.
  MaxBytes->setValue(bytes >= 1 ? bytes : kDefaultBytes);
  // Never remembered: a batch replaces files only when asked for each time.
  Replace->setChecked(false);
}

void TBatchWindow::Save(TIniFile& ini) const {
  // With everything at its default and no section yet, nothing is written, so an unused window
  // leaves no trace in the settings. Once the section exists it is rewritten even with defaults,
  // or an older choice would come back at the next start.
  const bool changed = !inputFolder_.isEmpty() || !OutputFolder->text().isEmpty() || Subfolders->isChecked() ||
                       ChosenTarget() != Target::Quality || MinScore->value() != kDefaultScore ||
                       MaxBytes->value() != kDefaultBytes;
  if (!changed && !ini.SectionExists(kSection)) return;
  ini.WriteString(kSection, "folder", Bytes(inputFolder_));
  ini.WriteString(kSection, "output", Bytes(OutputFolder->text()));
  ini.WriteBool(kSection, "subfolders", Subfolders->isChecked());
  ini.WriteString(kSection, "target", kTargetNames[static_cast<int>(ChosenTarget())]);
  // One decimal matches the spin box. Both this and the reading in Load use a point whatever the
  // locale, so the number survives a change of language.
  ini.WriteString(kSection, "min_score", QString::number(MinScore->value(), 'f', 1).toStdString());
  ini.WriteInteger(kSection, "max_bytes", MaxBytes->value());
}

void TBatchWindow::AddInputs(const QStringList& paths) {
  for (const QString& path : paths) {
    // Duplicates are found by exact text: the same folder written with and without a trailing
    // slash counts as two inputs.
    if (path.isEmpty() || !Inputs->findItems(path, Qt::MatchExactly).isEmpty()) continue;
    Inputs->addItem(path);
    const QFileInfo info(path);
    // The last path added decides where the next file or folder dialog opens, and Save remembers
    // it.
    inputFolder_ = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    // Only an empty field is filled, so the first input sets the proposal and a folder the user
    // chose is kept.
    if (OutputFolder->text().isEmpty()) OutputFolder->setText(ProposedOutput(path));
  }
}

void TBatchWindow::ChooseFiles() {
  FileDialogOptions options;
  options.title = tr("ファイルを追加").toStdString();
  options.initialDir = Bytes(inputFolder_);
  std::vector<std::string> files;
  // False means that no files were chosen, and the list stays as it was.
  if (!CurrentUi().OpenFilesDialog(this, options, files)) return;
  QStringList paths;
  for (const std::string& file : files) paths << Shown(file);
  AddInputs(paths);
}

void TBatchWindow::ChooseFolder() {
  FileDialogOptions options;
  options.title = tr("フォルダーを追加").toStdString();
  options.initialDir = Bytes(inputFolder_);
  std::string folder;
  if (CurrentUi().FolderDialog(this, options, folder)) AddInputs({Shown(folder)});
}

void TBatchWindow::ChooseOutput() {
  FileDialogOptions options;
  options.title = tr("出力フォルダー").toStdString();
  // Opens at the folder already entered, or else where the inputs came from.
  options.initialDir = Bytes(OutputFolder->text().isEmpty() ? inputFolder_ : OutputFolder->text());
  std::string folder;
  if (CurrentUi().FolderDialog(this, options, folder)) OutputFolder->setText(Shown(folder));
}

// Returning true keeps an event from the list's own drop handling; returning false lets the list
// treat it as usual.
bool TBatchWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched != Inputs->viewport()) return QDialog::eventFilter(watched, event);
  if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
    // The enter and move events both derive from QDropEvent, so one cast serves for the two.
    auto* drag = static_cast<QDropEvent*>(event);
    if (!drag->mimeData()->hasUrls()) return false;
    drag->acceptProposedAction();
    return true;
  }
  if (event->type() == QEvent::Drop) {
    auto* drop = static_cast<QDropEvent*>(event);
    QStringList paths;
    // Only local files are taken; a web address dragged from a browser is passed over.
    for (const QUrl& url : drop->mimeData()->urls())
      if (url.isLocalFile()) paths << url.toLocalFile();
    AddInputs(paths);
    drop->acceptProposedAction();
    return true;
  }
  return false;
}

// Fills choices from the controls and returns whether a batch may start. Each refusal shows its
// message here, so Start simply returns on false.
bool TBatchWindow::MakeChoices(batch::BatchChoices& choices) {
  if (Inputs->count() == 0) {
    CurrentUi().ErrorBox(tr("画像のファイルかフォルダーを加えてください").toStdString());
    return false;
  }
  const QString output = OutputFolder->text().trimmed();
  if (output.isEmpty()) {
    CurrentUi().ErrorBox(tr("出力フォルダーを選んでください").toStdString());
    return false;
  }
  // Read again at the last moment, so that the options used below and the encoder line agree with
  // the settings as they are now.
  TakeEncoder();
  for (int i = 0; i < Inputs->count(); ++i) choices.inputs.push_back(Bytes(Inputs->item(i)->text()));
  choices.outputDir = Bytes(output);
  choices.recursive = Subfolders->isChecked();
  choices.overwrite = Replace->isChecked();
  // Only the limit belonging to the chosen kind is set; the other keeps the value choices came
  // with.
  switch (ChosenTarget()) {
    case Target::Quality:
      choices.choice = batch::QualityChoice::Fixed;
      break;
    case Target::Score:
      choices.choice = batch::QualityChoice::MinScore;
      choices.minScore = MinScore->value();
      break;
    case Target::Bytes:
      choices.choice = batch::QualityChoice::MaxBytes;
      choices.maxBytes = MaxBytes->value();
      break;
  }
  // The quality in the spin box is passed for every kind of target, not only for a fixed one.
  choices.options = encoder_.Options(Quality->value());
  choices.keepMetadata = encoder_.metadata;
  QRgb background;
  if (encoder_.BackgroundColour(background)) choices.background = background;
  choices.score = Scores->isChecked();

  int status = 0;
  // The engine's own check has the last word. An empty reason means that it accepts the choices;
  // status 2 gets a message of its own, and any other refusal is shown with its reason.
  const batch::Why refusal = batch::BatchRefusal(choices, status);
  if (refusal.Empty()) return true;
  CurrentUi().ErrorBox(
      status == 2 ? tr("出力フォルダーが元の画像のフォルダーです。別のフォルダーを選んでください").toStdString()
                  : tr("出力フォルダーを使えません: %1").arg(BatchReasonText(refusal, ReplaceLabel(), Shown)).toStdString());
  return false;
}

void TBatchWindow::Start() {
  if (Running()) return;
  batch::BatchChoices choices;
  // Nothing has been cleared yet, so a refused start leaves the last batch's results in the table.
  if (!MakeChoices(choices)) return;
  rows_.clear();
  working_.clear();
  columns_.clear();
  total_ = 0;
  // The folders that Relative cuts from the paths shown: an input folder itself, or the folder
  // holding an input file. For /photos/a.png the root is /photos.
  roots_.clear();
  for (const std::string& input : choices.inputs) {
    const QFileInfo info(Shown(input));
    roots_.push_back(batch::WithoutTrailingSlashes(info.isDir() ? input : Bytes(info.path())));
  }
  // The output folder is a root too, so the JPEGs are also shown by their short names.
  roots_.push_back(batch::WithoutTrailingSlashes(choices.outputDir));
  Results->setRowCount(0);
  Results->setColumnCount(0);
  ShowTotals();

  // Lets go of cancelled runs whose threads have ended in the meantime.
  Prune();
  run_ = std::make_unique<Run>(results_);
  Run* run = run_.get();
  // Set before the thread starts, because the worker uses the reader from then on.
  run->reader.SetBackground(choices.background);
  SetRunning(true);
  CurrentFile->setText(tr("ファイルを探しています…"));
  const work::Latest::Run& results = run->results;
  try {
    // The choices are copied into the thread, so later edits cannot reach it. The pointer and the
    // reference stay valid because destroying the Run waits for this thread.
    run->thread = work::StartThread([this, run, &results, choices] {
      QString failure;
      try {
        batch::EncodeBatch engine(choices, run->reader);
        run->Publish(&engine);
        // Declared after engine and so destroyed before it, also when an exception passes through.
        // Cancel therefore cannot reach an engine that no longer exists.
        struct Unpublish {
          Run* run;
          ~Unpublish() { run->Publish(nullptr); }
        } unpublish{run};
        // Sent before the engine runs, so the columns are set up when the first row comes in. What
        // is sent is copied, as here: the window handles it later, when the engine may be gone.
        results.Send([this, total = engine.Jobs().size(), columns = engine.Columns()] { Planned(total, columns); });
        batch::EncodeBatch::Events events;
        events.started = [&](size_t i) {
          results.Send([this, i, source = engine.Jobs()[i].source] { RowStarted(i, source); });
        };
        events.progress = [&](size_t i, double share) { results.Send([this, i, share] { RowProgress(i, share); }); };
        // Gathers all the window needs into one Finished, which is then moved through the queue
        // rather than shared with the worker.
        events.finished = [&](size_t i) {
          const batch::BatchOutcome& outcome = engine.Outcome(i);
          Finished row;
          row.cells = engine.Row(i);
          row.source = engine.Jobs()[i].source;
          row.output = engine.Jobs()[i].output;
          row.why = outcome.why;
          row.bytesIn = outcome.bytesIn;
          row.bytesOut = outcome.bytesOut;
          row.quality = outcome.quality;
          results.Send([this, i, row = std::move(row)]() mutable { RowFinished(i, std::move(row)); });
        };
        engine.Run(work::Cores(), events, &work::Pool::Shared());
      } catch (const std::bad_alloc&) {
        // Exceptions become text here, since one leaving the thread's function would end the
        // program.
        failure = tr("メモリーが足りません");
      } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
      }
      const bool cancelled = run->cancel.load();
      // Sent after the engine has finished, so Ended follows the rows the batch reported.
      results.Send([this, cancelled, failure] { Ended(cancelled, failure); });
      // Has to stay last: once it is set, the window may destroy the Run, and the join then has
      // next to nothing to wait for.
      run->done = true;
    });
  } catch (const std::system_error&) {
    // No thread was started, so there is nothing to join and the window returns to its idle state
    // at once.
    run_.reset();
    SetRunning(false);
    CurrentFile->setText(tr("作業のスレッドを始められません"));
  }
}

void TBatchWindow::Cancel() {
  if (!run_) return;
  // An encode, search or score stops at its next row, but a picture being read is
  // read to its end: the window is free at once, and the run ends by itself, writing
  // nothing more. A row it was writing as it was told still comes in.
  run_->Cancel();
  // Destroying the run here would join its thread and freeze the window until the current picture
  // is read. It is kept aside instead, and Prune drops it once it is done.
  retired_.push_back(std::move(run_));
  Prune();
  // Progress arriving late for these rows finds no entry and is ignored.
  working_.clear();
  SetRunning(false);
  CurrentFile->setText(tr("中止しました (%1 / %2 個)").arg(rows_.size()).arg(total_));
  ShowTotals();
}

// Unlike Cancel, this blocks until no worker is left, which can take as long as the picture being
// read.
void TBatchWindow::CancelAndWait() {
  // The channel is cancelled before the joins, since the window handles no queued calls while it
  // waits in them.
  results_.Cancel();
  if (run_) {
    run_->Cancel();
    CurrentFile->setText(tr("中止しました"));
  }
  run_.reset();  // joins the threads
  // These runs were cancelled when they were set aside, so only their joins remain.
  retired_.clear();
  working_.clear();
  SetRunning(false);
  ShowTotals();
}

// Also true after Cancel, as long as a cancelled run's thread has not ended.
bool TBatchWindow::Busy() const {
  if (run_) return true;
  for (const auto& run : retired_)
    if (!run->done.load()) return true;
  return false;
}

// Only runs marked done are erased, so the join in their destructor does not hold up the window.
void TBatchWindow::Prune() {
  retired_.erase(std::remove_if(retired_.begin(), retired_.end(), [](const auto& run) { return run->done.load(); }),
                 retired_.end());
}

void TBatchWindow::Planned(size_t total, std::vector<std::string> columns) {
  total_ = total;
  columns_ = std::move(columns);
  Results->setColumnCount(static_cast<int>(columns_.size()));
  QStringList titles;
  for (const std::string& column : columns_) titles << ColumnTitle(column);
  Results->setHorizontalHeaderLabels(titles);
  // Names and reasons share the width; numbers take what they need.
  for (size_t c = 0; c < columns_.size(); ++c) {
    const bool text = columns_[c] == "source" || columns_[c] == "output" || columns_[c] == "error";
    Results->horizontalHeader()->setSectionResizeMode(static_cast<int>(c),
                                                      text ? QHeaderView::Stretch : QHeaderView::ResizeToContents);
    // The columns can differ from one batch to the next, so a delegate left from an earlier reason
    // column is removed before the new one gets it.
    Results->setItemDelegateForColumn(static_cast<int>(c), nullptr);
    if (columns_[c] == "error") Results->setItemDelegateForColumn(static_cast<int>(c), reasonDelegate_);
  }
  ShowProgress();
  ShowTotals();
}

// Cuts off the longest root that contains the path. With the roots /photos and /photos/trip, the
// file /photos/trip/a.png is shown as a.png, not trip/a.png. A path under none of them is shown
// whole.
QString TBatchWindow::Relative(const std::string& path) const {
  size_t best = std::string::npos;
  for (const std::string& root : roots_) {
    // Comparing with the slash keeps /photos from matching /photos2/a.png. The root folder already
    // ends in one.
    const std::string below = root == "/" ? root : root + "/";
    if (path.compare(0, below.size(), below) == 0 && (best == std::string::npos || below.size() > best))
      best = below.size();
  }
  return Shown(best == std::string::npos ? path : path.substr(best));
}

// Strips the shortcut marks, so that a reason can quote the check box as the user sees it: a
// trailing (&E) goes entirely, and a & inside a word, as other languages place it, goes alone.
QString TBatchWindow::ReplaceLabel() const {
  QString label = Replace->text();
  label.remove(QRegularExpression("\\(&.\\)"));
  return label.remove('&').trimmed();
}

void TBatchWindow::RowStarted(size_t index, const std::string& source) {
  // A cancelled run's rows come in no more as work.
  if (!Running() || rows_.count(index)) return;
  working_[index].source = source;
  ShowProgress();
}

void TBatchWindow::RowProgress(size_t index, double share) {
  const auto found = working_.find(index);
  if (found == working_.end()) return;  // late, from a row already finished
  // A search's threads may report out of order: the bar never steps back.
  found->second.share = std::max(found->second.share, std::clamp(share, 0.0, 1.0));
  ShowProgress();
}

// Finished rows count as one each and rows in work by their share. With 10 inputs, 3 finished and
// one half done, the bar stands at 350 of 1000.
void TBatchWindow::ShowProgress() {
  constexpr int kSteps = 100;  // of one input
  double done = static_cast<double>(rows_.size());
  QStringList names, paths;
  for (const auto& [index, work] : working_) {
    done += work.share;
    names << Relative(work.source);
    paths << Shown(work.source);
  }
  // At least one step, as a batch that finds no pictures would otherwise get the busy animation.
  Progress->setRange(0, std::max(1, static_cast<int>(total_) * kSteps));
  Progress->setValue(static_cast<int>(done * kSteps));
  // Without a running batch, the label holds a closing message that must not be overwritten.
  if (!Running()) return;
  CurrentFile->setText(names.isEmpty() ? QString() : tr("作業中: %1").arg(names.join(tr("、"))));
  CurrentFile->setToolTip(paths.join('\n'));
}

void TBatchWindow::RowFinished(size_t index, Finished row) {
  // Taken out before ShowProgress counts, or the input would add both its share and a whole.
  working_.erase(index);
  const auto placed = rows_.emplace(index, std::move(row)).first;
  // Rows finish in any order, so the new one goes where it stands in rows_: if it is the third
  // entry there, it is inserted at 2. The double click relies on this match.
  const int at = static_cast<int>(std::distance(rows_.begin(), placed));
  Results->insertRow(at);
  const Finished& done = placed->second;
  // Bounded by both lists, so a row with more cells than there are columns writes nothing outside
  // the table.
  for (size_t c = 0; c < done.cells.size() && c < columns_.size(); ++c) {
    const batch::Cell& cell = done.cells[c];
    QString text = cell.kind == batch::Cell::Null ? QString() : Shown(cell.text);
    QString tip = text;
    // Names below the folders chosen, the whole path in the tip; the status and the
    // reason in the window's language. The CSV keeps the command line's words.
    if (columns_[c] == "source") {
      text = Relative(cell.text);
    } else if (columns_[c] == "output") {
      // A skipped row names the JPEG that stopped it.
      const std::string& output = done.Result() == batch::Status::Exists ? done.output : cell.text;
      text = output.empty() ? QString() : Relative(output);
      tip = Shown(output);
    } else if (columns_[c] == "status") {
      text = tip = BatchStatusText(done.Result());
    } else if (columns_[c] == "error") {
      // The cell names paths in short form, the tip in full.
      text = BatchReasonText(done.why, ReplaceLabel(), [this](const std::string& path) { return Relative(path); });
      tip = BatchReasonText(done.why, ReplaceLabel(), Shown);
    }
    // Counts read better grouped; the CSV keeps the command line's plain digits.
    bool whole = false;
    // Only whole numbers are regrouped: 1234567 becomes 1,234,567 where the locale groups so,
    // while 0.42 does not parse as an integer and keeps its text.
    const qlonglong count = cell.kind == batch::Cell::Number ? text.toLongLong(&whole) : 0;
    auto* item = new QTableWidgetItem(whole ? QLocale().toString(count) : text);
    if (cell.kind == batch::Cell::Number) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (!tip.isEmpty()) item->setToolTip(tip);
    Results->setItem(at, static_cast<int>(c), item);
  }
  ShowProgress();
  ShowTotals();
}

void TBatchWindow::Ended(bool cancelled, const QString& failure) {
  run_.reset();  // its thread has sent its last word: the join is at once
  Prune();
  SetRunning(false);
  // A failure is reported even if the batch was also cancelled.
  if (!failure.isEmpty())
    CurrentFile->setText(tr("止まりました: %1").arg(failure));
  else if (cancelled)
    CurrentFile->setText(tr("中止しました (%1 / %2 個)").arg(rows_.size()).arg(total_));
  else
    CurrentFile->setText(tr("終わりました"));
  ShowTotals();
}

// Adds everything up afresh from rows_ at each call, so there are no running sums to keep in step
// when rows are added or cleared.
void TBatchWindow::ShowTotals() {
  int64_t saved = 0;
  size_t failures = 0, skipped = 0;
  for (const auto& [index, row] : rows_) {
    switch (row.Result()) {
      case batch::Status::Done:
        // Only finished JPEGs count: 5000000 bytes in and 1200000 out save 3800000. The difference
        // is signed, since a JPEG can be larger than its source.
        saved += row.bytesIn - row.bytesOut;
        break;
      case batch::Status::NotSmaller:
        break;
      case batch::Status::Exists:
        ++skipped;
        break;
      case batch::Status::Failed:
        ++failures;
        break;
    }
  }
  const QLocale locale;
  QString totals = tr("合計: %1 / %2 個、節約 %3 バイト、失敗 %4 個")
                       .arg(rows_.size())
                       .arg(total_)
                       .arg(locale.toString(static_cast<qlonglong>(saved)))
                       .arg(failures);
  if (skipped > 0) totals += tr("、スキップ %1 個: その JPEG が既にあります").arg(skipped);
  Totals->setText(totals);
  CsvButton->setEnabled(!rows_.empty() && !Running());
}

// Puts the controls into the state given and announces it, also when nothing changed. It does not
// start or stop anything itself, so callers settle run_ first.
void TBatchWindow::SetRunning(bool running) {
  StartButton->setEnabled(!running);
  CancelButton->setEnabled(running);
  // Every choice stays as the running batch took it.
  for (QWidget* control : std::initializer_list<QWidget*>{
           Inputs, AddFilesButton, AddFolderButton, RemoveButton, Subfolders, OutputFolder, OutputButton, Replace,
           QualityTarget, Quality, ScoreTarget, MinScore, BytesTarget, MaxBytes, Scores})
    control->setEnabled(!running);
  CsvButton->setEnabled(!running && !rows_.empty());
  // The tip listed the files in work, and none are left.
  if (!running) CurrentFile->setToolTip(QString());
  emit RunningChanged(running);
}

// Built from the cells as the engine gave them, not from the table, so translations, short names
// and digit grouping stay out of the file.
std::string TBatchWindow::Csv() const {
  batch::Report report;
  report.columns = columns_;
  for (const auto& [index, row] : rows_) report.rows.push_back(row.cells);
  return batch::FormatReport(report, batch::ReportFormat::Csv);
}

void TBatchWindow::SaveCsv() {
  FileDialogOptions options;
  options.filter = {{tr("CSV (*.csv)").toStdString(), "*.csv"}};
  options.initialDir = Bytes(OutputFolder->text());
  options.fileName = "lumesa.csv";
  options.defaultExt = "csv";
  options.overwritePrompt = true;
  std::string path;
  if (!CurrentUi().SaveFileDialog(this, options, path)) return;
  const std::string text = Csv();
  // QSaveFile writes to a temporary file and replaces the target only in commit, so a failed save
  // leaves an existing CSV as it was.
  QSaveFile file(Shown(path));
  // The steps stop at the first that fails, and a short write counts as a failure, so an
  // incomplete file is not committed.
  const bool saved = file.open(QIODevice::WriteOnly) &&
                     file.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size()) &&
                     file.commit();
  if (!saved) CurrentUi().ErrorBox(tr("%1 を保存できません: %2").arg(Shown(path), file.errorString()).toStdString());
}
