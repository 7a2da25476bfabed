// SPDX-License-Identifier: GPL-3.0-or-later
#include "Form.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QSlider>
#include <QStatusBar>
#include <algorithm>

#include "About.h"
#include "CommandLine.h"
#include "CompareView.h"
#include "CurveTools.h"
#include "DPanel.h"
#include "Files.h"
#include "EncoderChoices.h"
#include "Glyphs.h"
#include "ImageControl.h"
#include "PreviewScores.h"
#include "Rsub.h"
#include "Ui.h"
#include "ViewportPreview.h"
#include "aToolDlg.h"

namespace {
QPushButton* MakeButton(QWidget* parent, const QString& caption, const QIcon& glyph, QRect geometry) {
  auto* button = new QPushButton(glyph, caption, parent);
  button->setGeometry(geometry);
  button->setFocusPolicy(Qt::TabFocus);
  // A focused button takes Enter itself; otherwise Enter goes to the default button.
  button->setAutoDefault(true);
  return button;
}

// A label of the control bar at its design place, grown to its text's full size:
// the design's 12 pixels are less than the font's height, which cut the descenders
// and the access key's underline. A wider text grows to the left, towards the gap
// before it, so the control after it keeps its place; a taller one stays in the bar.
void FitLabel(QLabel* label, QRect design) {
  const QSize hint = label->sizeHint();
  const int width = std::max(design.width(), hint.width());
  const int height = std::max(design.height(), hint.height());
  const int top = std::max(0, std::min(design.top(), label->parentWidget()->height() - height));
  label->setGeometry(design.right() + 1 - width, top, width, height);
}

QScrollArea* MakePane(QWidget* parent, TImage* image) {
  auto* pane = new QScrollArea(parent);
  pane->setWidgetResizable(false);
  pane->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  pane->setWidget(image);
  return pane;
}
}  // namespace

TForm1::TForm1(TSpiload& spiload, TToolDlg*& toolDlg, QWidget* parent)
    : QMainWindow(parent), Spiload(spiload), ToolDlg(toolDlg) {
  setWindowTitle("Form1");
  QFont font;
  font.setFamilies({"Noto Sans CJK JP", "Noto Sans CJK", "Noto Sans"});
  font.setPixelSize(12);
  setFont(font);
  BuildComponents();
  BuildMenu();
  // The design's client area is 619 × 321 below the menu; the status line comes on top.
  resize(619, 321 + menuBar()->sizeHint().height() + StatusBar1->sizeHint().height());
  CurrentFile.clear();
  ZoomFactor = 1.0;
  Dragging = false;
  // The encoder lives as long as the window: a settings failure in FormCreate, or an
  // event queued before a close (a drop, say), must never find it missing.
  Encoder = std::make_unique<TJPEGImage>();
  ViewportPreview = std::make_unique<TViewportPreview>(*this);
  // The scores on show turn stale while a new quality is pending, fresh when it lands.
  connect(ViewportPreview.get(), &TViewportPreview::PendingChanged, Scores.get(), &TPreviewScores::Changed);
  Compare = std::make_unique<TCompareView>(*this);
  EncoderChoices = std::make_unique<TEncoderChoices>(*this);
  HandleEvent([this] { FormCreate(); });
}

TForm1::~TForm1() = default;

void TForm1::BuildComponents() {
  DropPanel1 = new TDropPanel(this);
  DropPanel1->SetDragDropAccept(true);
  DropPanel1->OnDropFiles = [this](QObject* sender, int count, const AnsiString* names) {
    DropPanel1DropFiles(sender, count, names);
  };
  setCentralWidget(DropPanel1);


  Image1 = new TImage;
  Image1->AutoSize = true;
  ScrollBox1 = MakePane(DropPanel1, Image1);
  Image2 = new TImage;
  ScrollBox2 = MakePane(DropPanel1, Image2);

  Panel1 = new TPanel(DropPanel1);
  Panel1->resize(619, 29);
  ZoomInBitBtn = MakeButton(Panel1, "&Z", ZoomInGlyph(), {8, 4, 41, 25});
  ZoomOutBitBtn = MakeButton(Panel1, "&X", ZoomOutGlyph(), {56, 4, 41, 25});
  OpenBitBtn = MakeButton(Panel1, tr("開く(&O)"), OpenGlyph(), {128, 4, 75, 25});
  BitBtn1 = MakeButton(Panel1, tr("保存(&S)"), SaveGlyph(), {216, 4, 75, 25});
  BitBtn1->setDefault(true);
  TrackBar1 = new QSlider(Qt::Horizontal, Panel1);
  TrackBar1->setGeometry(356, 4, 200, 25);
  TrackBar1->setRange(1, 100);
  TrackBar1->setValue(90);
  TrackBar1->setPageStep(10);
  TrackBar1->setTickInterval(10);
  TrackBar1->setTickPosition(QSlider::TicksBelow);
  Label1 = new QLabel(tr("画質(&Q)"), Panel1);
  FitLabel(Label1, {312, 12, 40, 12});
  Label1->setBuddy(TrackBar1);
  Label2 = new QLabel("100", Panel1);  // its widest text
  FitLabel(Label2, {561, 11, 40, 12});
  Label2->setText("90");

  StatusBar1 = statusBar();
  StatusBar1->setSizeGripEnabled(false);
  BuildStatusRows();

  DropPanel1->SetAlign(Panel1, TAlign::Bottom);
  DropPanel1->SetAlign(ScrollBox1, TAlign::Left);
  DropPanel1->SetAlign(ScrollBox2, TAlign::Right);
  DropPanel1->OnResize = [this] { FormResize(); };

  for (TImage* image : {Image1, Image2}) {
    image->OnMouseDown = [this](TImage* s, Qt::MouseButton b, int x, int y) {
      HandleEvent([&] { Image1MouseDown(s, b, x, y); });
    };
    image->OnMouseMove = [this](TImage* s, int x, int y) { HandleEvent([&] { Image1MouseMove(s, x, y); }); };
    image->OnMouseUp = [this](TImage* s, Qt::MouseButton b, int x, int y) {
      HandleEvent([&] { Image1MouseUp(s, b, x, y); });
    };
  }

  connect(ZoomInBitBtn, &QPushButton::clicked, this, [this] { HandleEvent([this] { ZoomInSpeedButtonClick(); }); });
  connect(ZoomOutBitBtn, &QPushButton::clicked, this, [this] { HandleEvent([this] { ZoomOutSpeedButtonClick(); }); });
  connect(OpenBitBtn, &QPushButton::clicked, this, [this] { HandleEvent([this] { OpenSpeedButtonClick(); }); });
  connect(BitBtn1, &QPushButton::clicked, this, [this] { HandleEvent([this] { SaveSpeedButtonClick(); }); });
  connect(TrackBar1, &QSlider::valueChanged, this, [this] { HandleEvent([this] { TrackBar1Change(); }); });
}

QAction* TForm1::AddAction(QMenu* menu, const QString& caption, const QKeySequence& shortcut,
                           std::function<void()> handler) {
  QAction* action = menu->addAction(caption);
  action->setShortcut(shortcut);
  connect(action, &QAction::triggered, this, [handler = std::move(handler)] { HandleEvent(handler); });
  return action;
}

void TForm1::BuildMenu() {
  File1 = menuBar()->addMenu(tr("ﾌｧｲﾙ(&F)"));
  Open1 = AddAction(File1, tr("開く(&O)..."), QKeySequence(Qt::CTRL | Qt::Key_O), [this] { OpenSpeedButtonClick(); });
  Save1 = AddAction(File1, tr("保存(&S)"), QKeySequence(Qt::CTRL | Qt::Key_S), [this] { SaveSpeedButtonClick(); });
  Batch1 = AddAction(File1, tr("フォルダーに適用(&A)..."), QKeySequence(), [this] { Batch1Click(); });
  File1->addSeparator();
  Exit1 = AddAction(File1, tr("終了(&X)"), QKeySequence(Qt::CTRL | Qt::Key_W), [this] { Exit1Click(); });

  Edit1 = menuBar()->addMenu(tr("画像(&G)"));
  ZoomIn1 = AddAction(Edit1, tr("拡大"), QKeySequence(), [this] { ZoomInSpeedButtonClick(); });
  ZoomOut1 = AddAction(Edit1, tr("縮小"), QKeySequence(), [this] { ZoomOutSpeedButtonClick(); });
  // The menu shows the zoom buttons' Alt keys beside the items; the items take them only
  // while the menu has the focus, so the buttons' own keys never become ambiguous.
  for (auto [item, key] : {std::pair{ZoomIn1, Qt::Key_Z}, std::pair{ZoomOut1, Qt::Key_X}}) {
    item->setShortcutContext(Qt::WidgetShortcut);
    item->setShortcut(QKeySequence(Qt::ALT | key));
  }
  Edit1->addSeparator();
  static const char* const kQualityCaptions[10] = {
      QT_TR_NOOP("画質100(&0)"), QT_TR_NOOP("画質90(&9)"), QT_TR_NOOP("画質80(&8)"), QT_TR_NOOP("画質70(&7)"),
      QT_TR_NOOP("画質60(&6)"),  QT_TR_NOOP("画質50(&5)"), QT_TR_NOOP("画質40(&4)"), QT_TR_NOOP("画質30(&3)"),
      QT_TR_NOOP("画質20(&2)"),  QT_TR_NOOP("画質10(&1)")};
  for (int i = 0; i < 10; ++i) {
    QAction* item = Edit1->addAction(tr(kQualityCaptions[i]));
    connect(item, &QAction::triggered, this, [this, item] { HandleEvent([this, item] { Quality100Click(item); }); });
    Quality[i] = item;
  }

  Extention1 = menuBar()->addMenu(tr("特殊(&E)"));
  Paste1 = AddAction(Extention1, tr("貼り付け(&P)"), QKeySequence(Qt::CTRL | Qt::Key_V), [this] { Paste1Click(); });
  Paste1->setStatusTip(tr("クリップボードの画像をJPEG化する"));
  Reload1 = AddAction(Extention1, tr("読み直す(&R)"), QKeySequence(Qt::Key_F5), [this] { Reload1Click(); });
  Reload1->setStatusTip(tr("最新の情報に更新ってやつ"));
  Extention1->addSeparator();
  ToolA1 = AddAction(Extention1, tr("ツールA(&A)"), QKeySequence(Qt::Key_F2), [this] { ToolA1Click(ToolA1); });
  ToolB1 = AddAction(Extention1, tr("ツールB(&B)"), QKeySequence(Qt::Key_F3), [this] { ToolA1Click(ToolB1); });
  ToolC1 = AddAction(Extention1, tr("ツールC(&C)"), QKeySequence(Qt::Key_F4), [this] { ToolA1Click(ToolC1); });
  ToolSetting1 = AddAction(Extention1, tr("ツールを設定(&T)..."), QKeySequence(), [this] { ToolSetting1Click(); });

  View1 = menuBar()->addMenu(tr("表示(&V)"));
  Judge1 = menuBar()->addMenu(tr("判定(&J)"));
  BuildScores();
  BuildCurveMenu();
  BuildBatch();

  QMenu* help = menuBar()->addMenu(tr("ヘルプ(&H)"));
  AddAction(help, tr("lumesa について(&A)..."), QKeySequence(), [this] { ShowAbout(this); });
}

void TForm1::FormCreate() {
  LoadSettings();
  Label2->setText(QString::number(TrackBar1->value()));
  setWindowTitle("lumesa");
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive) HandleEvent([this] { FormActivate(); });
  });
  const CommandLine& line = ProgramCommandLine();
  if (!line.Params.empty()) {
    LoadImageFile(line.Params[0]);
    for (size_t i = 1; i < line.Params.size(); ++i) LaunchNewInstance(line.Params[i]);
  }
}

void TForm1::FormShow() { LoadToolSettings(); }

bool TForm1::FormClose() {
  if (!BatchMayEnd()) return false;
  SaveSettings();
  return true;
}

void TForm1::Exit1Click() { close(); }

void TForm1::LaunchNewInstance(const AnsiString& fileName) {
  // A file whose name starts like an option stays a file for the new copy.
  if (fileName.rfind("--", 0) == 0) CurrentUi().StartProgram({OwnExecutablePath(), "--", fileName});
  else CurrentUi().StartProgram({OwnExecutablePath(), fileName});
}

void TForm1::closeEvent(QCloseEvent* event) {
  bool closed = false;
  HandleEvent([&] { closed = FormClose(); });
  if (closed) {
    event->accept();
  } else {
    event->ignore();
  }
}

void TForm1::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // A window restored from the task bar is shown by the system (spontaneous); only a
  // show by the program counts.
  if (!event->spontaneous()) HandleEvent([this] { FormShow(); });
}

void TForm1::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) HandleEvent([this] { FormActivate(); });
}
