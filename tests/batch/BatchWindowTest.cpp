// SPDX-License-Identifier: GPL-3.0-or-later
// The batch window: the bytes and rows of lumesa-cli encode for the same choices, a
// cancel that leaves nothing behind, the refusals, its settings and its place in the
// main window.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTableWidget>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "BatchWindow.h"
#include "CliRun.h"
#include "EncoderChoices.h"
#include "FormHarness.h"
#include "IniFile.h"
#include "ScriptedUi.h"

namespace {
bool WaitFor(const std::function<bool()>& condition, int ms = 60000) {
  QElapsedTimer timer;
  timer.start();
  while (!condition() && timer.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
  return condition();
}

// Every file under the folder, by its path below it, with its bytes; hidden ones too.
void Files(const std::string& root, const std::string& below, std::map<std::string, std::vector<uint8_t>>& files) {
  DIR* dir = ::opendir((root + below).c_str());
  if (!dir) return;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = below + "/" + name;
    struct stat st;
    if (::stat((root + path).c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode))
      Files(root, path, files);
    else
      files[path] = ReadBytes(root + path);
  }
  ::closedir(dir);
}
std::map<std::string, std::vector<uint8_t>> Files(const std::string& root) {
  std::map<std::string, std::vector<uint8_t>> files;
  Files(root, "", files);
  return files;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
  return text;
}

// The command line's CSV without its last column, color, which the window's report
// does not have; these pictures are untagged, so it is empty on every row.
std::string WithoutColorColumn(const std::string& csv) {
  std::string out;
  size_t start = 0;
  for (size_t end; (end = csv.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = csv.substr(start, end - start);
    out += line.substr(0, line.rfind(',')) + "\n";
  }
  return out;
}

class BatchWindowTest : public ::testing::Test, public FormHarness {
 protected:
  TBatchWindow& Batch() { return *form->Internals().BatchWindow; }

  // Opens the batch window from the menu, with these inputs and output folder.
  void Prepare(const std::vector<std::string>& inputs, const std::string& output, bool subfolders) {
    form->Internals().Batch1->trigger();
    QStringList list;
    for (const std::string& input : inputs) list << QString::fromStdString(input);
    Batch().AddInputs(list);
    Batch().OutputFolder->setText(QString::fromStdString(output));
    Batch().Subfolders->setChecked(subfolders);
  }

  // Starts the batch and waits for its end.
  void RunBatch() {
    Batch().StartButton->click();
    ASSERT_TRUE(WaitFor([&] { return !Batch().Running(); }));
  }

  // A folder of small pictures: two PNGs, a damaged one, and a subfolder with a
  // PNG and a JPEG.
  std::string MakeSources() {
    const std::string folder = dir.File("photos");
    ::mkdir(folder.c_str(), 0755);
    ::mkdir((folder + "/sub").c_str(), 0755);
    SaveImage(MakeTestImage(61, 45), folder + "/a.png", "PNG");
    SaveImage(MakeTestImage(40, 70).mirrored(true, false), folder + "/b.png", "PNG");
    std::vector<uint8_t> cut = ReadBytes(SaveImage(MakeTestImage(50, 50), folder + "/cut.png", "PNG"));
    cut.resize(cut.size() / 3);
    WriteBytes(folder + "/cut.png", cut);
    SaveImage(MakeTestImage(33, 27).convertToFormat(QImage::Format_ARGB32), folder + "/sub/c.png", "PNG");
    WriteBytes(folder + "/sub/d.jpg", jpegcodec::Encode(MakeTestImage(48, 32), 95));
    return folder;
  }

  ScriptedUi ui;
  CliRun cli;
};
}  // namespace

TEST_F(BatchWindowTest, WritesTheBytesAndRowsOfTheCommandLine) {
  const std::string sources = MakeSources();
  struct Case {
    const char* name;
    std::vector<std::string> args;  // the command line's choices
    std::function<void(TBatchWindow&, EncoderSettings&)> choose;  // the same in the window
    size_t written;  // JPEGs: the damaged file and those no quality serves have none
  };
  const Case cases[] = {
      {"quality", {"-q", "63"}, [](TBatchWindow& w, EncoderSettings&) { w.Quality->setValue(63); }, 4},
      {"budget, compact, 4:4:4, chroma -10, white background, scores",
       {"--max-bytes", "3000", "--encoder", "compact", "--subsampling", "444", "--chroma-offset", "-10",
        "--background", "white", "--score"},
       [](TBatchWindow& w, EncoderSettings& e) {
         w.MaxBytes->setValue(3000);
         w.Scores->setChecked(true);
         e.encoder = jpegcodec::Encoder::Compact;
         e.subsampling = jpegcodec::Subsampling::S444;
         e.chromaOffset = -10;
         e.background = EncoderSettings::Background::White;
       },
       4},
      {"score, progressive, metadata",
       {"--min-score", "40", "--progressive", "--keep-metadata"},
       [](TBatchWindow& w, EncoderSettings& e) {
         w.MinScore->setValue(40);
         e.progressive = true;
         e.metadata = true;
       },
       2},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string byCli = dir.File("cli" + std::to_string(n)), byWindow = dir.File("window" + std::to_string(n));
    ++n;
    std::vector<std::string> args = {"encode", "-r", "--csv", "-o", byCli, sources};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome run = cli.Cli(args);
    ASSERT_EQ(run.status, 1) << run.err;  // the damaged file fails

    // The encoder's options are chosen in the main window, the rest in the batch's.
    Prepare({sources}, byWindow, true);
    Batch().Scores->setChecked(false);
    Batch().QualityTarget->setChecked(true);
    EncoderSettings encoder;
    c.choose(Batch(), encoder);
    form->Internals().EncoderChoices->SetSettings(encoder);
    RunBatch();
    EXPECT_TRUE(ui.errors.empty());

    const auto written = Files(byWindow);
    EXPECT_EQ(written.size(), c.written);
    EXPECT_TRUE(written == Files(byCli));
    EXPECT_EQ(Replaced(Batch().Csv(), byWindow, byCli), WithoutColorColumn(run.out));
    EXPECT_EQ(Batch().Results->rowCount(), 5);
    Batch().Inputs->clear();
  }
}

TEST_F(BatchWindowTest, CancelLeavesOnlyWholeJpegsOfFinishedRows) {
  const std::string sources = dir.File("big");
  ::mkdir(sources.c_str(), 0755);
  for (int i = 0; i < 6; ++i) SaveImage(MakeTestImage(1200 + i, 900), sources + "/p" + std::to_string(i) + ".png", "PNG");
  const std::string output = dir.File("out");
  Prepare({sources}, output, true);
  Batch().MinScore->setValue(85);  // a search per picture: long enough to be caught
  Batch().StartButton->click();
  ASSERT_TRUE(WaitFor([&] { return Batch().CurrentFile->text().endsWith(".png"); }));
  Batch().CancelButton->click();
  EXPECT_FALSE(Batch().Running());  // free at once
  EXPECT_TRUE(Batch().StartButton->isEnabled());
  ASSERT_TRUE(WaitFor([&] { return !Batch().Busy(); }));
  QApplication::processEvents();  // a row written as it was told comes in

  // Every file left is the JPEG of a finished row, whole; no temporary file.
  const std::string csv = Batch().Csv();
  const auto left = Files(output);
  EXPECT_LT(static_cast<int>(left.size()), 6);
  EXPECT_EQ(static_cast<size_t>(Batch().Results->rowCount()), left.size());
  for (const auto& [path, bytes] : left) {
    EXPECT_NE(path[1], '.') << path;
    EXPECT_NE(csv.find(output + path), std::string::npos) << path;
    EXPECT_NO_THROW(jpegcodec::Decode(bytes.data(), bytes.size())) << path;
  }
}

TEST_F(BatchWindowTest, RefusesWhatWouldReplaceAFile) {
  const std::string sources = MakeSources();
  const std::string output = dir.File("out");
  ::mkdir(output.c_str(), 0755);
  WriteText(output + "/a.jpg", "mine");
  const std::vector<uint8_t> sourceJpeg = ReadBytes(sources + "/sub/d.jpg");

  // An existing output stays unless replacing is ticked; b is done all the same.
  Prepare({sources + "/a.png", sources + "/b.png"}, output, false);
  RunBatch();
  EXPECT_EQ(ReadText(output + "/a.jpg"), "mine");
  EXPECT_NE(Batch().Csv().find("exists"), std::string::npos);
  EXPECT_EQ(Files(output).size(), 2u);

  // A source in its own folder as output is never replaced, ticked or not.
  Batch().Inputs->clear();
  Prepare({sources + "/sub/d.jpg"}, sources + "/sub", false);
  Batch().Replace->setChecked(true);
  RunBatch();
  EXPECT_EQ(ReadBytes(sources + "/sub/d.jpg"), sourceJpeg);
  EXPECT_NE(Batch().Csv().find("is the source"), std::string::npos);

  // A folder walked into itself is refused before anything is read.
  Batch().Inputs->clear();
  Prepare({sources}, sources, true);
  Batch().StartButton->click();
  EXPECT_FALSE(Batch().Running());
  ASSERT_EQ(ui.errors.size(), 1u);
  EXPECT_EQ(Files(sources).size(), 5u);
}

TEST_F(BatchWindowTest, KeepsItsChoicesButNeverReplacing) {
  // Nothing chosen: no section.
  form->Internals().BatchWindow->Replace->setChecked(true);
  form->SaveSettings();
  EXPECT_FALSE(TIniFile(iniPath).SectionExists("batch"));

  Batch().AddInputs({QString::fromStdString(dir.Path())});
  Batch().OutputFolder->setText("/tmp/out put");
  Batch().Subfolders->setChecked(true);
  Batch().MaxBytes->setValue(250000);
  form->SaveSettings();
  {
    const TIniFile ini(iniPath);
    EXPECT_EQ(ini.ReadString("batch", "folder", ""), dir.Path());
    EXPECT_EQ(ini.ReadString("batch", "target", ""), "bytes");
    EXPECT_EQ(ini.ReadString("batch", "max_bytes", ""), "250000");
    EXPECT_FALSE(ini.ReadBool("batch", "replace", false));
  }
  Close();
  FormWindow again(static_cast<FormWorkspace&>(*this));
  TBatchWindow& batch = *again->Internals().BatchWindow;
  EXPECT_EQ(batch.OutputFolder->text(), "/tmp/out put");
  EXPECT_TRUE(batch.Subfolders->isChecked());
  EXPECT_TRUE(batch.BytesTarget->isChecked());
  EXPECT_EQ(batch.MaxBytes->value(), 250000);
  EXPECT_FALSE(batch.Replace->isChecked());
}

TEST_F(BatchWindowTest, BrokenSettingsReadAsDefaults) {
  Close();
  WriteText(iniPath, "[batch]\ntarget=fastest\nmin_score=lots\nmax_bytes=-5\nsubfolders=maybe\n");
  FormWindow window(static_cast<FormWorkspace&>(*this));
  TBatchWindow& batch = *window->Internals().BatchWindow;
  EXPECT_TRUE(batch.QualityTarget->isChecked());
  EXPECT_EQ(batch.MinScore->value(), 80.0);
  EXPECT_EQ(batch.MaxBytes->value(), 1000000);
  EXPECT_FALSE(batch.Subfolders->isChecked());
}

TEST_F(BatchWindowTest, ARowOpensInTheWindowAndAClosingWindowAsksFirst) {
  const std::string sources = MakeSources();
  // The menu item has a key of its own and no shortcut.
  QAction* item = form->Internals().Batch1;
  EXPECT_TRUE(item->shortcut().isEmpty());
  for (const char* taken : {"&O", "&S", "&X"}) EXPECT_EQ(item->text().indexOf(taken), -1);

  form->Internals().TrackBar1->setValue(55);
  Prepare({sources + "/b.png"}, dir.File("out"), false);
  EXPECT_EQ(Batch().Quality->value(), 55);  // the slider's quality
  Batch().Quality->setValue(41);
  RunBatch();
  ASSERT_EQ(Batch().Results->rowCount(), 1);
  emit Batch().Results->cellDoubleClicked(0, 0);
  EXPECT_EQ(form->Internals().CurrentFile, sources + "/b.png");
  EXPECT_EQ(form->Internals().TrackBar1->value(), 41);
  EXPECT_EQ(form->Internals().Encoder->CompressionQuality(), 41);

  // Closing the main window while a batch runs: "no" keeps both going, "yes" cancels.
  const std::string big = dir.File("big.png");
  SaveImage(MakeTestImage(1500, 1000), big, "PNG");
  Batch().Inputs->clear();
  Prepare({big}, dir.File("out2"), false);
  Batch().MinScore->setValue(90);
  Batch().StartButton->click();
  ASSERT_TRUE(Batch().Running());
  ui.modalResults = {QMessageBox::No};
  EXPECT_FALSE(form->close());
  EXPECT_TRUE(Batch().Running());
  ui.modalResults = {QMessageBox::Yes};
  EXPECT_TRUE(form->close());
  EXPECT_FALSE(Batch().Running());
  EXPECT_TRUE(Files(dir.File("out2")).empty());
}

TEST_F(BatchWindowTest, ASecondRunSkipsWhatExistsAndSaysWhichBoxReplaces) {
  const std::string sources = MakeSources(), output = dir.File("out");
  Prepare({sources}, output, true);
  RunBatch();
  const auto first = Files(output);
  ASSERT_EQ(first.size(), 4u);
  RunBatch();
  EXPECT_TRUE(Files(output) == first);
  ASSERT_EQ(Batch().Results->rowCount(), 5);
  // Four skipped, the damaged file failed again, nothing counted twice.
  EXPECT_TRUE(Batch().Totals->text().contains("失敗 1 個")) << Batch().Totals->text().toStdString();
  EXPECT_TRUE(Batch().Totals->text().contains("スキップ 4 個")) << Batch().Totals->text().toStdString();
  int reasonColumn = -1;
  for (int c = 0; c < Batch().Results->columnCount(); ++c)
    if (Batch().Results->horizontalHeaderItem(c)->text() == "理由") reasonColumn = c;
  ASSERT_GE(reasonColumn, 0);
  int naming = 0;
  for (int row = 0; row < 5; ++row) {
    const QString reason = Batch().Results->item(row, reasonColumn)->text();
    EXPECT_FALSE(reason.contains("--")) << reason.toStdString();  // no option of the command line
    naming += reason.contains("「既存の JPEG を置き換える」");
  }
  EXPECT_EQ(naming, 4);
  // The command line's report keeps its English and says the same.
  EXPECT_NE(Batch().Csv().find("exists (--overwrite replaces it),exists"), std::string::npos);
}

TEST_F(BatchWindowTest, RowsNameFilesBelowTheChosenFolders) {
  const std::string sources = MakeSources(), output = dir.File("out");
  Prepare({sources}, output, true);
  RunBatch();
  std::map<QString, QString> shown;  // text -> tip of the first two columns
  for (int row = 0; row < Batch().Results->rowCount(); ++row)
    for (int c = 0; c < 2; ++c)
      if (const QTableWidgetItem* item = Batch().Results->item(row, c)) shown[item->text()] = item->toolTip();
  EXPECT_EQ(shown["sub/c.png"].toStdString(), sources + "/sub/c.png");
  EXPECT_EQ(shown["sub/c.jpg"].toStdString(), output + "/sub/c.jpg");
  EXPECT_EQ(shown["cut.png"].toStdString(), sources + "/cut.png");
}

TEST_F(BatchWindowTest, FileDialogsGoThroughTheSeam) {
  const std::string sources = MakeSources();
  form->Internals().Batch1->trigger();
  ui.filesAnswers = {{sources + "/a.png", sources + "/b.png"}};
  ui.folderAnswers = {sources + "/sub", dir.File("chosen")};
  Batch().AddFilesButton->click();
  Batch().AddFolderButton->click();
  Batch().OutputButton->click();
  ASSERT_EQ(Batch().Inputs->count(), 3);
  EXPECT_EQ(Batch().Inputs->item(2)->text().toStdString(), sources + "/sub");
  EXPECT_EQ(Batch().OutputFolder->text().toStdString(), dir.File("chosen"));
  ASSERT_EQ(ui.folderDialogs.size(), 2u);
  EXPECT_EQ(ui.folderDialogs[1].title, "出力フォルダー");
  // Cancelled dialogs change nothing.
  Batch().AddFilesButton->click();
  Batch().OutputButton->click();
  EXPECT_EQ(Batch().Inputs->count(), 3);
  EXPECT_EQ(Batch().OutputFolder->text().toStdString(), dir.File("chosen"));
}

TEST_F(BatchWindowTest, ARunShowsProgressWithinFilesNamesThemAndLocksEveryChoice) {
  const std::string sources = dir.File("big");
  ::mkdir(sources.c_str(), 0755);
  for (int i = 0; i < 2; ++i) SaveImage(MakeTestImage(1400 + i, 1000), sources + "/p" + std::to_string(i) + ".png", "PNG");
  Prepare({sources}, dir.File("out"), true);
  Batch().MinScore->setValue(88);  // a search of several steps per picture
  Batch().StartButton->click();
  // The bar moves on before any file ends, past what reading both files gives: the
  // search's steps count.
  const auto share = [&] { return Batch().Progress->value() * 2.0 / Batch().Progress->maximum(); };
  ASSERT_TRUE(WaitFor([&] { return share() > 0.25 || Batch().Results->rowCount() > 0; }));
  EXPECT_EQ(Batch().Results->rowCount(), 0);
  EXPECT_TRUE(Batch().CurrentFile->text().contains("p0.png")) << Batch().CurrentFile->text().toStdString();
  if (work::Cores() > 1) {
    EXPECT_TRUE(Batch().CurrentFile->text().contains("p1.png"));
  }
  for (QWidget* choice : std::initializer_list<QWidget*>{Batch().QualityTarget, Batch().Quality, Batch().ScoreTarget,
                                                         Batch().MinScore, Batch().BytesTarget, Batch().MaxBytes,
                                                         Batch().Scores, Batch().Replace, Batch().Subfolders,
                                                         Batch().OutputFolder, Batch().Inputs})
    EXPECT_FALSE(choice->isEnabled()) << choice->metaObject()->className();
  ASSERT_TRUE(WaitFor([&] { return !Batch().Running(); }, 180000));
  EXPECT_EQ(Batch().Progress->value(), Batch().Progress->maximum());
  EXPECT_TRUE(Batch().MinScore->isEnabled());
}
