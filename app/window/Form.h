// SPDX-License-Identifier: GPL-3.0-or-later
// TForm1: the main window and the workspace it holds.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <QMainWindow>
#include <QPoint>

#include "Jpeg.h"
#include "Panel.h"
#include "Strings.h"
#include "WindowRoles.h"

class QAction;
class QHBoxLayout;
class QLabel;
class QMenu;
class QPushButton;
class QScrollArea;
class QSlider;
class QStatusBar;
class TBatchWindow;
class TCompareView;
class TCurveTools;
class TDropPanel;
class TEncoderChoices;
class TIniFile;
class TImage;
class TPreviewScores;
class TSpiload;
class TToolDlg;
class TViewportPreview;

// The window's widgets, by the designer names of the original description, and its
// state. Only the form's own files (Form*.cpp) use them; the features see the window
// through its roles (WindowRoles.h), tests through TForm1::Internals().
struct TForm1Parts {
  // ---- components ----
  TDropPanel* DropPanel1 = nullptr;
  QScrollArea* ScrollBox1 = nullptr;
  TImage* Image1 = nullptr;
  QScrollArea* ScrollBox2 = nullptr;
  TImage* Image2 = nullptr;
  TPanel* Panel1 = nullptr;
  QPushButton* ZoomInBitBtn = nullptr;
  QPushButton* ZoomOutBitBtn = nullptr;
  QPushButton* OpenBitBtn = nullptr;
  QPushButton* BitBtn1 = nullptr;
  QLabel* Label1 = nullptr;
  QSlider* TrackBar1 = nullptr;
  QLabel* Label2 = nullptr;

  QMenu* File1 = nullptr;
  QAction* Open1 = nullptr;
  QAction* Save1 = nullptr;
  QAction* Batch1 = nullptr;  // フォルダーに適用 (FormBatch.cpp)
  QAction* Exit1 = nullptr;
  QMenu* Edit1 = nullptr;
  QAction* ZoomIn1 = nullptr;
  QAction* ZoomOut1 = nullptr;
  QAction* Quality[10] = {};  // Quality100, Quality90, ... Quality10
  QMenu* Extention1 = nullptr;
  QAction* Paste1 = nullptr;
  QAction* Reload1 = nullptr;
  QAction* ToolA1 = nullptr;
  QAction* ToolB1 = nullptr;
  QAction* ToolC1 = nullptr;
  QAction* ToolSetting1 = nullptr;

  // The judge's menus: 表示 holds the views, 判定 the scores, encoder options, curve
  // and search. Each feature adds its own items.
  QMenu* View1 = nullptr;
  QMenu* Judge1 = nullptr;
  // The status line below the control bar: scores, progress, the pixel inspector.
  QStatusBar* StatusBar1 = nullptr;
  // Its two rows: the scores, and below them everything else (FormScores.cpp).
  QWidget* StatusRows = nullptr;
  QHBoxLayout* ScoreRow = nullptr;
  QHBoxLayout* LineRow = nullptr;
  int LineLeftCount = 0;  // the items left of the line's stretch
  // The preview's scores shown on the status line (FormScores.cpp).
  std::unique_ptr<TPreviewScores> Scores;
  // The views that show the loss, in the 表示 menu (CompareView.h).
  std::unique_ptr<TCompareView> Compare;

  // ---- workspace state ----
  bool SaveConfig = false;
  AnsiString CurrentFile;
  int64_t SourceSize = 0;
  std::unique_ptr<TJPEGImage> Encoder;
  // The preview that follows the user's hand on the slider (ViewportPreview.h).
  std::unique_ptr<TViewportPreview> ViewportPreview;
  // Subsampling, progressive, Huffman tables, metadata and background (EncoderChoices.cpp).
  std::unique_ptr<TEncoderChoices> EncoderChoices;
  // The file and size of the picture the encoder holds: the report speaks of them,
  // even after a later load of another file failed or was refused.
  AnsiString PreviewFile;
  int64_t PreviewSourceSize = 0;
  double ZoomFactor = 1.0;
  bool Dragging = false;
  QPoint DragOrigin;

  // The open and save dialogs' remembered folder and proposed name.
  AnsiString OpenDialogFolder, OpenDialogFileName;
  AnsiString SaveDialogFolder, SaveDialogFileName;

  // Section "plugins": a plug-in's time limit per file, in seconds.
  int PluginTimeout = 30;

  // The batch applied to files and folders; owned by the window's widget tree.
  TBatchWindow* BatchWindow = nullptr;

  // The size curve and the quality search (FormCurve.cpp); last, so it goes first.
  std::unique_ptr<TCurveTools> CurveTools;
};

class TForm1 : public QMainWindow, public TWindowRoles, private TForm1Parts {
  Q_OBJECT
 public:
  // Builds the component tree, then runs FormCreate. The plug-in host and the tool
  // dialog are the process's own (created by the entry); tests pass their own.
  TForm1(TSpiload& spiload, TToolDlg*& toolDlg, QWidget* parent = nullptr);
  ~TForm1() override;

  // ---- lifecycle ----
  void FormCreate();
  void FormShow();
  // Returns false when the close is abandoned (the settings could not be written).
  bool FormClose();
  void Exit1Click();
  void LaunchNewInstance(const AnsiString& fileName);

  // ---- loading ----
  void LoadImageFile(const AnsiString& fileName);
  void OpenSpeedButtonClick();
  void Reload1Click();

  // ---- preview ----
  void UpdatePreview();
  void MakePreview();  // UpdatePreview's encode and presentation
  void TrackBar1Change();
  void Quality100Click(QAction* sender);
  bool PreviewExists() const override;

  // ---- saving ----
  void SaveSpeedButtonClick();

  // ---- view ----
  void FormResize();
  void ZoomInSpeedButtonClick();
  void ZoomOutSpeedButtonClick();
  void Image1MouseDown(TImage* sender, Qt::MouseButton button, int x, int y);
  void Image1MouseMove(TImage* sender, int x, int y);
  void Image1MouseUp(TImage* sender, Qt::MouseButton button, int x, int y);
  // Sizes an image by the sizing rule: Image1's picture size × ZoomFactor, in device
  // pixels (zoom 1 is one picture pixel per screen pixel on any screen).
  void SizeImage(TImage* image);

  // ---- settings ----
  void LoadSettings();
  void SaveSettings();
  // No window size in the settings: most of the screen, centred when no position either.
  void SuitScreen(const TIniFile& ini);
  // Section "plugins": a plug-in's time limit per file, in seconds (FormPlugins.cpp).
  void LoadPluginSettings(const TIniFile& ini);
  void SavePluginSettings(TIniFile& ini);

  // ---- dropped files ----
  void DropPanel1DropFiles(QObject* Sender, int iFiles, const AnsiString* DropFileNames);

  // ---- clipboard ----
  bool ClipboardHasBitmap() const;
  void FormActivate();
  void Paste1Click();

  // ---- batch (FormBatch.cpp) ----
  // Opens the batch window with the slider's quality and the encoder's options.
  void Batch1Click();
  // Opens a batch's source at the quality the batch chose for it.
  void OpenAtQuality(const AnsiString& fileName, int quality);
  // Before the window closes: false when a running batch is to go on.
  bool BatchMayEnd();

  // ---- tools ----
  void LoadToolSettings();
  // The tool half of SaveSettings: writes the tool section into the open file.
  void SaveToolSettings(TIniFile& ini);
  // The slot (0..2) of a tool menu item, -1 for anything else.
  int ToolIndexOf(QObject* Sender) const;
  void ToolA1Click(QAction* sender);
  void ToolSetting1Click();

  // Tests only: the widgets and the state by their designer names.
  TForm1Parts& Internals() { return *this; }

 signals:
  // The right pane shows a new preview of the whole picture (after a load, a quality
  // or an encoder option); the encoder holds its bytes.
  void PreviewChanged();
  // A whole preview starts (true) or failed and the shown one stays (false).
  void PreviewReplacing(bool replacing);
  // The quality was set, whoever set it (the menu and the digit keys set the slider
  // without its signal).
  void QualitySet();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  // Keys of the view: the keypad's digits, + and -, and Enter (FormView.cpp).
  bool event(QEvent* event) override;

 private:
  // ---- the window's roles, for its features (WindowRoles.h) ----
  QWidget* Window() override { return this; }
  QSlider* QualitySlider() override { return TrackBar1; }
  void QualityChanged() override { TrackBar1Change(); }
  TImage* OriginalPane() override { return Image1; }
  TImage* JpegPane() override { return Image2; }
  QScrollArea* OriginalView() override { return ScrollBox1; }
  QScrollArea* JpegView() override { return ScrollBox2; }
  void FitPane(TImage* pane) override { SizeImage(pane); }
  QStatusBar* StatusLine() override { return StatusBar1; }
  void AddToStatusLine(QWidget* item, TStatusPlace place) override;
  QMenu* ViewMenu() override { return View1; }
  QMenu* JudgeMenu() override { return Judge1; }
  TJPEGImage& JpegEncoder() override { return *Encoder; }
  void PresentPreview(const TPicture& preview, int64_t jpegSize) override;
  void OnPreviewChanged(QObject* context, std::function<void()> changed) override;
  void OnPreviewReplacing(QObject* context, std::function<void(bool)> replacing) override;
  void OnQualitySet(QObject* context, std::function<void()> set) override;
  TPreviewScores* PreviewScores() override { return Scores.get(); }
  TViewportPreview& SliderPreview() override { return *ViewportPreview; }
  const AnsiString& OpenFolder() const override { return OpenDialogFolder; }

  TSpiload& Spiload;
  TToolDlg*& ToolDlg;

  void BuildComponents();
  void BuildMenu();
  void BuildStatusRows();
  void BuildScores();
  void BuildCurveMenu();
  void BuildBatch();
  // Connects a signal-less action to a handler run through HandleEvent.
  QAction* AddAction(QMenu* menu, const QString& caption, const QKeySequence& shortcut,
                     std::function<void()> handler);
};
