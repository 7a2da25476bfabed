// SPDX-License-Identifier: GPL-3.0-or-later
#include "CompareView.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

#include "ColourSpace.h"
#include "DifferenceMaps.h"
#include "Exceptions.h"
#include "ImageControl.h"
#include "IniFile.h"
#include "Intake.h"
#include "Jpeg.h"
#include "Overview.h"
#include "PreviewScores.h"
#include "ReadPicture.h"
#include "ScreenColours.h"
#include "Ui.h"
#include "ViewportPreview.h"
#include "WindowRoles.h"

namespace {
const char kView[] = "view";
const char* const kModeNames[] = {"dual", "split", "difference"};
const char* const kMapNames[] = {"error1", "error4", "error16", "butteraugli"};

template <size_t N>
int IndexOf(const char* const (&names)[N], const std::string& name, int otherwise) {
  for (size_t i = 0; i < N; ++i)
    if (name == names[i]) return static_cast<int>(i);
  return otherwise;
}
}  // namespace

TCompareView::TCompareView(TWindowRoles& form)
    : form_(form),
      maps_(std::make_unique<TDifferenceMaps>()),
      overview_(std::make_unique<TOverview>(*form.OriginalView(), *form.JpegView())) {
  auto_.setInterval(periodMs_);
  connect(&auto_, &QTimer::timeout, this, [this] {
    autoPhase_ = !autoPhase_;
    Apply();
  });
  connect(maps_.get(), &TDifferenceMaps::Ready, this, [this] { HandleEvent([this] { Apply(); }); });
  form_.OnPreviewChanged(this, [this] { PreviewChanged(); });
  // The Butteraugli map is the scores' own result: nothing computes it twice.
  ButteraugliSource = [this] { return form_.PreviewScores()->LatestButteraugli(); };
  // Changed too: the map's note follows the score's state (running, on request, failed).
  for (auto signal : {&TPreviewScores::ButteraugliChanged, &TPreviewScores::Changed})
    connect(form_.PreviewScores(), signal, this, [this] { HandleEvent([this] { ButteraugliChanged(); }); });
  connect(&form_.SliderPreview(), &TViewportPreview::PendingChanged, this, [this] { Apply(); });
  overview_->OnPick = [this](QPointF at) { HandleEvent([this, at] { CentreOn(at); }); };

  // Space flickers whichever control of the window has the focus: the keys are looked
  // at before any control takes them.
  qApp->installEventFilter(this);
  for (TImage* image : {form_.OriginalPane(), form_.JpegPane()}) image->setMouseTracking(true);
  form_.JpegView()->viewport()->installEventFilter(this);

  BuildMenu();
  BuildStatus();
  connect(this, &TCompareView::Changed, this, [this] { ShowStatus(); });
}

TCompareView::~TCompareView() = default;

// ---- modes ----

void TCompareView::SetMode(Mode mode) {
  if (mode == mode_) return;
  if (mode_ == Mode::Difference) maps_->Forget();  // nothing is made for a view not shown
  mode_ = mode;
  draggingDivider_ = false;
  Apply();
}

void TCompareView::ToggleMode(Mode mode) { SetMode(mode_ == mode ? Mode::Dual : mode); }

int TCompareView::Amplification(MapKind map) {
  switch (map) {
    case MapKind::Error1:
      return 1;
    case MapKind::Error4:
      return 4;
    case MapKind::Error16:
      return 16;
    default:
      return 0;
  }
}

void TCompareView::SetMap(MapKind map) {
  map_ = map;
  Apply();
}

// ---- flicker ----

void TCompareView::Hold(bool held) {
  if (held == held_) return;
  held_ = held;
  Apply();
}

void TCompareView::Flip() {
  flipped_ = !flipped_;
  Apply();
}

void TCompareView::SetAutoFlicker(bool on) {
  if (on == AutoFlicker()) return;
  if (on) {
    auto_.start(periodMs_);
  } else {
    auto_.stop();
    autoPhase_ = false;
  }
  Apply();
}

void TCompareView::SetFlickerPeriod(int ms) {
  periodMs_ = std::clamp(ms, 50, 10000);
  if (AutoFlicker()) auto_.start(periodMs_);
  emit Changed();
}

// ---- split view ----

int TCompareView::DividerX() const {
  // In the pane's middle at first; then where it was put, within the pane.
  const int width = form_.JpegView()->viewport()->width();
  return divider_ < 0 ? (width + 1) / 2 : std::clamp(divider_, 0, std::max(0, width - 1));
}

void TCompareView::SetDividerX(int x) {
  divider_ = std::max(0, x);
  divider_ = DividerX();
  Apply();
}

// ---- overview ----

void TCompareView::ToggleOverview() {
  if (overview_->Visible())
    overview_->Hide();
  else if (form_.PreviewExists())
    overview_->Show(form_.OriginalPane()->Picture().DisplayImage(), form_.JpegPane()->Picture().DisplayImage());
  Apply();
}

void TCompareView::CentreOn(QPointF at) {
  overview_->Hide();
  for (auto [pane, image] :
       {std::pair{form_.OriginalView(), form_.OriginalPane()}, std::pair{form_.JpegView(), form_.JpegPane()}}) {
    // The pane's scroll bars come and go with its image's size through a queued call;
    // their ranges must be final before the position is clamped into them.
    QCoreApplication::sendPostedEvents(pane, QEvent::MetaCall);
    const QSize view = pane->viewport()->size();
    const QPointF centre = image->ControlPoint(at);
    pane->horizontalScrollBar()->setValue(static_cast<int>(std::lround(centre.x() - view.width() / 2.0)));
    pane->verticalScrollBar()->setValue(static_cast<int>(std::lround(centre.y() - view.height() / 2.0)));
  }
  Apply();
}

// ---- the right pane from a file ----

void TCompareView::OpenRightFile() {
  if (!form_.PreviewExists()) return;
  FileDialogOptions options;
  options.filter = {{"JPEG Image File (*.jpg;*.jpeg;*.jpe)", "*.jpg;*.jpeg;*.jpe"},
                    {FromQ(tr("すべてのﾌｧｲﾙ (*)")), "*"}};
  options.initialDir = form_.OpenFolder();
  options.mustExist = true;
  std::string chosen;
  if (CurrentUi().OpenFileDialog(form_.Window(), options, chosen)) ShowRightFile(chosen);
}

void TCompareView::ShowRightFile(const std::string& path) {
  if (!form_.PreviewExists()) return;
  auto jpeg = std::make_shared<TJPEGImage>();
  jpeg->LoadFromFile(path);  // a file that is no JPEG fails here, as a load does
  const TPicture& original = form_.OriginalPane()->Picture();
  if (jpeg->Width() != original.Width() || jpeg->Height() != original.Height()) {
    throw Exception(FillIn(tr("%1 は %2×%3 で、元の画像 (%4×%5) と大きさが違うので比べられません"),
                           {path, std::to_string(jpeg->Width()), std::to_string(jpeg->Height()),
                            std::to_string(original.Width()), std::to_string(original.Height())}));
  }
  const int64_t bytes = static_cast<int64_t>(jpeg->HeldData().size());
  // The file is drawn in its own colour space, which need not be the source's.
  const auto own = std::make_shared<const colour::ColourSpace>(JpegColourSpace(jpeg->HeldData()));
  // An encode still under way would land over the file.
  form_.SliderPreview().Cancel();
  TPicture picture;
  if (form_.PreviewScores()) form_.PreviewScores()->NoteRightFile(jpeg, own);
  picture.Assign(std::move(jpeg));
  rightFile_ = path;
  // The views and the scores take the file as the preview.
  presentingFile_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{presentingFile_};
  form_.JpegPane()->SetScreenColours(ScreenColoursFor(own));
  form_.PresentPreview(picture, bytes);
}

// ---- what the right pane shows ----

void TCompareView::PreviewChanged() {
  // A preview of the encoder's (a quality chosen, a picture loaded) ends the file's turn.
  if (!presentingFile_) {
    if (!rightFile_.empty()) form_.JpegPane()->SetScreenColours(ScreenColoursFor(colour_));
    rightFile_.clear();
    shownQuality_ = form_.JpegEncoder().CompressionQuality();
  }
  if (mode_ != Mode::Difference) maps_->Forget();
  inspected_ = {-1, -1};
  Apply();
}

void TCompareView::ButteraugliChanged() {
  if (mode_ == Mode::Difference && map_ == MapKind::Butteraugli) Apply();
}

QString TCompareView::ButteraugliNote() const {
  using State = ShownScore::State;
  const ShownScore& score = form_.PreviewScores()->View().butteraugli;
  switch (score.state) {
    case State::Running:
      return tr("Butteraugli を計算中…");
    case State::OnRequest:
      return tr("Butteraugli は大きな画像では判定メニューから計算します");
    case State::Failed:
      return tr("Butteraugli を計算できません: %1").arg(score.reason);
    default:
      return form_.PreviewScores()->Enabled() ? tr("Butteraugli の距離マップはまだありません")
                                     : tr("スコアの計算がオフです（判定メニュー）");
  }
}

QImage TCompareView::MapImage() {
  using State = TDifferenceMaps::Map::State;
  const QImage& original = form_.OriginalPane()->Picture().DisplayImage();
  const QImage& jpeg = form_.JpegPane()->Picture().DisplayImage();
  TDifferenceMaps::Map map;
  if (map_ == MapKind::Butteraugli) {
    auto result = ButteraugliSource ? ButteraugliSource() : nullptr;
    if (!result || result->width != original.width() || result->height != original.height()) {
      mapNote_ = ButteraugliNote();
      return {};
    }
    const TPreviewScores& scores = *form_.PreviewScores();
    if (scores.View().butteraugli.state == ShownScore::State::Running)
      map = maps_->ButteraugliTiles(result, scores.ButteraugliTilesDone());
    else
      map = maps_->ButteraugliMap(result);
  } else {
    map = maps_->ErrorMap(original, jpeg, Amplification(map_));
  }
  if (map.state == State::Pending) mapNote_ = tr("差分マップを計算中…");
  if (map.state == State::Failed) mapNote_ = tr("差分マップを作れません: %1").arg(map.reason);
  return map.image;
}

void TCompareView::Apply() {
  TImage& right = *form_.JpegPane();
  const QImage& original = form_.OriginalPane()->Picture().DisplayImage();
  const bool comparable = form_.PreviewExists() && original.size() == right.Picture().DisplayImage().size();
  mapNote_.clear();
  QImage standIn;
  bool map = false;  // a map keeps its own colours; pictures are shown in the screen's
  int divider = TImage::kNoDivider;
  if (comparable) {
    if (ShowsOriginal()) {
      standIn = original;
    } else if (mode_ == Mode::Split) {
      // Fixed from its first showing: scroll bars that come with a zoom leave it put.
      if (divider_ < 0) divider_ = DividerX();
      standIn = original;
      divider = DividerX();
    } else if (mode_ == Mode::Difference) {
      standIn = MapImage();
      map = true;
      // While the slider's quality is encoded the map stays that of the whole picture shown.
      if (form_.SliderPreview().Pending() && !standIn.isNull())
        mapNote_ = tr("画質 %1 の全体を符号化中: マップは画質 %2 のもの")
                       .arg(form_.JpegEncoder().CompressionQuality())
                       .arg(shownQuality_);
    }
  }
  // The same view again (a timer, a new map of the same pixels) repaints nothing.
  if (standIn.cacheKey() != right.StandIn().cacheKey() || divider != right.Divider() ||
      standIn.isNull() != right.StandIn().isNull())
    right.SetStandIn(standIn, divider, !map);
  if (overview_->Visible()) {
    if (comparable)
      overview_->Show(original,
                      standIn.isNull() || divider != TImage::kNoDivider ? right.Picture().DisplayImage() : standIn,
                      !map || standIn.isNull());
    else
      overview_->Hide();
  }
  emit Changed();
}

// ---- keys and the mouse ----

bool TCompareView::KeyOfThisWindow(QObject* watched) const {
  // Keys reach the window object first and its focused control next: only the
  // control's delivery counts, and none while a menu or a dialog has the keys.
  auto* widget = qobject_cast<QWidget*>(watched);
  return widget && widget->window() == form_.Window() && !QApplication::activePopupWidget() &&
         !QApplication::activeModalWidget();
}

bool TCompareView::KeyEvent(QObject* watched, QEvent* event) {
  if (!KeyOfThisWindow(watched)) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
  if (!plain) return false;
  if (key->key() == Qt::Key_Space) {
    // A key held down repeats press and release; only the first press and the last
    // release count.
    if (!key->isAutoRepeat()) HandleEvent([&] { Hold(event->type() == QEvent::KeyPress); });
    return true;
  }
  if (key->key() == Qt::Key_Escape && event->type() == QEvent::KeyPress && AutoFlicker()) {
    HandleEvent([&] { SetAutoFlicker(false); });
    return true;
  }
  return false;
}

bool TCompareView::MouseEvent(TImage* image, QEvent* event) {
  if (event->type() == QEvent::Leave) {
    Inspect({-1, -1});
    return false;
  }
  auto* mouse = static_cast<QMouseEvent*>(event);
  const QPoint at = mouse->position().toPoint();
  if (event->type() == QEvent::MouseMove) Inspect(image->PicturePixelUnder(*mouse));
  if (image != form_.JpegPane()) return false;

  // The split view's divider: a press near it drags it, any other drags the panes.
  const int x = at.x() + image->x();  // in the viewport
  const bool split = image->Divider() != TImage::kNoDivider;
  const bool near = split && std::abs(x - DividerX()) <= kDividerGrab;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      if (!near) return false;
      draggingDivider_ = true;
      dividerGrab_ = x - DividerX();
      return true;
    case QEvent::MouseMove:
      if (draggingDivider_) {
        HandleEvent([&] { SetDividerX(x - dividerGrab_); });
        return true;
      }
      if (mouse->buttons() == Qt::NoButton) {
        if (near)
          image->setCursor(Qt::SplitHCursor);
        else
          image->unsetCursor();
      }
      return false;
    case QEvent::MouseButtonRelease:
      if (!draggingDivider_) return false;
      draggingDivider_ = false;
      return true;
    default:
      return false;
  }
}

bool TCompareView::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
      return KeyEvent(watched, event);
    case QEvent::WindowDeactivate:
      // The release of a key held while the window loses the keys never comes here.
      if (watched == form_.Window() && held_) HandleEvent([this] { Hold(false); });
      return false;
    case QEvent::Resize:
      if (watched == form_.JpegView()->viewport() && mode_ == Mode::Split) HandleEvent([this] { Apply(); });
      return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
    case QEvent::Leave:
      if (watched == form_.OriginalPane() || watched == form_.JpegPane())
        return MouseEvent(static_cast<TImage*>(watched), event);
      return false;
    default:
      return false;
  }
}

void TCompareView::Inspect(QPoint pixel) {
  if (pixel == inspected_) return;
  inspected_ = pixel;
  emit Changed();
}

QString TCompareView::InspectorText() const {
  const QImage& original = form_.OriginalPane()->Picture().DisplayImage();
  const QImage& right = form_.JpegPane()->Picture().DisplayImage();
  if (!original.valid(inspected_) || original.size() != right.size()) return {};
  // Where a visible part of a pending quality lies, its pixels are the ones shown.
  const TImage& pane = *form_.JpegPane();
  const QPoint inPatch = inspected_ - pane.PatchAt();
  const QRgb a = original.pixel(inspected_);
  const QRgb b = pane.Patch().valid(inPatch) ? pane.Patch().pixel(inPatch) : right.pixel(inspected_);
  const TImage::ScreenColours screen = ScreenColoursFor(colour_);
  auto rgb = [&screen](QRgb c) {
    QString values = QString("%1 %2 %3").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c));
    if (!screen) return values;
    uint32_t shown = c;
    screen(&shown, 1);
    return tr("%1（表示 %2 %3 %4）").arg(values).arg(qRed(shown)).arg(qGreen(shown)).arg(qBlue(shown));
  };
  auto change = [](int v) { return (v > 0 ? "+" : "") + QString::number(v); };
  const QString difference =
      change(qRed(b) - qRed(a)) + " " + change(qGreen(b) - qGreen(a)) + " " + change(qBlue(b) - qBlue(a));
  // Where the pixel lies in the picture as the panes show it.
  const QPoint at = form_.OriginalPane()->Orientation().ShownPixel(inspected_, original.size());
  return tr("x %1 y %2").arg(at.x()).arg(at.y()) + "   " + tr("元の画像 %1").arg(rgb(a)) +
         "   " + (rightFile_.empty() ? tr("JPEG %1") : tr("ファイル %1")).arg(rgb(b)) + "   " +
         tr("差 %1").arg(difference);
}

QString TCompareView::ColourText() const {
  if (!colour_) return {};
  switch (colour_->GetNote()) {
    case colour::Note::None: break;
    case colour::Note::DamagedProfile: return tr("カラープロファイルが壊れています: sRGB として表示");
    case colour::Note::ProfileTooLarge: return tr("カラープロファイルが 64 MB を超えています: sRGB として表示");
    case colour::Note::UnusableProfile:
      return tr("カラープロファイルを使えません（Lab、XYZ、名前付き色かリンク）: sRGB として表示");
    case colour::Note::WrongChannels: return tr("カラープロファイルが画像の種類に合いません: sRGB として表示");
    case colour::Note::ProfileParts:
      return tr("カラープロファイルの JPEG の分割部分が欠けているか重複しています: sRGB として表示");
    case colour::Note::BadIccpChunk: return tr("PNG の iCCP チャンクを読めません（圧縮）: sRGB として表示");
    case colour::Note::HdrTransfer: return tr("HDR（PQ、HLG）には対応していません: sRGB として表示");
    case colour::Note::UnknownCodePoints: return tr("色空間の番号に対応していません: sRGB として表示");
    case colour::Note::BadChunks: return tr("PNG の gAMA、cHRM か cICP チャンクが正しくありません: sRGB として表示");
  }
  // A picture marked as sRGB says so; an untagged one says nothing.
  if (colour_->IsSrgb())
    return colour_->GetOrigin() == colour::Origin::Untagged ? QString() : tr("色空間: %1").arg("sRGB");
  if (!ScreenColoursFor(colour_)) return {};
  // The names this program makes up are worded in the window's language; a profile's
  // own description is shown as the file gives it.
  QString name = QString::fromStdString(colour_->Name());
  if (colour_->ChunkGamma() > 0)
    name = (colour_->OwnPrimaries() ? tr("ガンマ %1、独自の原色") : tr("ガンマ %1"))
               .arg(QString::number(colour_->ChunkGamma(), 'g', 3));
  return tr("色空間: %1").arg(name);
}

void TCompareView::SetColourSpace(std::shared_ptr<const colour::ColourSpace> space) {
  colour_ = std::move(space);
  const TImage::ScreenColours screen = ScreenColoursFor(colour_);
  form_.OriginalPane()->SetScreenColours(screen);
  form_.JpegPane()->SetScreenColours(screen);
  overview_->SetScreenColours(screen);
  ShowStatus();
}

// ---- settings ----

void TCompareView::LoadSettings(const TIniFile& ini) {
  mode_ = static_cast<Mode>(IndexOf(kModeNames, ini.ReadString(kView, "mode", kModeNames[0]), 0));
  map_ = static_cast<MapKind>(IndexOf(kMapNames, ini.ReadString(kView, "map", kMapNames[1]), 1));
  SetFlickerPeriod(ini.ReadInteger(kView, "flicker", kDefaultPeriodMs));
  SetFollowOrientation(ini.ReadBool(kView, "apply_orientation", true));
  Apply();
}

void TCompareView::SaveSettings(TIniFile& ini) const {
  const bool defaults =
      mode_ == Mode::Dual && map_ == MapKind::Error4 && periodMs_ == kDefaultPeriodMs && followOrientation_;
  if (defaults && !ini.SectionExists(kView)) return;
  ini.WriteString(kView, "mode", kModeNames[static_cast<int>(mode_)]);
  ini.WriteString(kView, "map", kMapNames[static_cast<int>(map_)]);
  ini.WriteInteger(kView, "flicker", periodMs_);
  ini.WriteBool(kView, "apply_orientation", followOrientation_);
}
