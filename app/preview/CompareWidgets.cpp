// SPDX-License-Identifier: GPL-3.0-or-later
// The 表示 menu and the status line of the comparison views: which picture the right
// pane shows, the pixel inspector, and the difference map's legend.
#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QStatusBar>
#include <QWidget>
#include <vector>

#include "CompareView.h"
#include "DiffMap.h"
#include "ImageControl.h"
#include "Jpeg.h"
#include "Overview.h"
#include "StatusLabel.h"
#include "Ui.h"
#include "WindowRoles.h"

namespace {
// A legend's swatch or bar and the words after it.
struct LegendPart {
  // Spread evenly over barWidth, so a single colour gives a flat swatch and many give a gradient.
  // It may be empty only while barWidth is 0, since painting a bar indexes it.
  std::vector<QRgb> colours;  // drawn side by side across the part's bar
  int barWidth = 0;
  QString text;
};
}  // namespace

// The colours of the map on show and what they mean, on the status line.
class TMapLegend : public QWidget {
 public:
  // One text line high; the width is unknown until Fit has the parts.
  explicit TMapLegend(QWidget* parent) : QWidget(parent) { setFixedHeight(fontMetrics().height()); }

  // An error map's amplification, or 0 for the Butteraugli map.
  void Show(int amplification) {
    // ShowStatus calls this at each refresh, so the same map again costs nothing. shown_ starts at
    // -1, which no map uses, so the first call builds the parts even for 0.
    if (amplification == shown_) return;
    shown_ = amplification;
    if (amplification > 0)
      ShowError(amplification);
    else
      ShowButteraugli();
  }

 private:
  void ShowError(int amplification) {
    // Errors from 0 up to where the scale reaches white.
    const int top = (255 + amplification - 1) / amplification;
    const std::vector<QRgb>& scale = judge::FalseColourScale();
    std::vector<QRgb> colours;
    // top is rounded up, so the last step can pass the scale's end and is held at 255. For ×16,
    // top = 270 / 16 = 16: 17 colours, the last from 16 * 16 = 256, cut to 255. For ×1, top is 255
    // and each step has its own colour.
    for (int e = 0; e <= top; ++e) colours.push_back(scale[std::min(255, e * amplification)]);
    // The first part has text but no bar; paintEvent knows it by its "0". All errors from top
    // upwards share the last colour, hence the words for "or more", except at 255, which is the
    // greatest difference already.
    parts_ = {
        {{}, 0, "0"},
        {colours, 96,
         top >= 255 ? QString("255") : QCoreApplication::translate("TCompareView", "%1 以上").arg(top)}};
    setToolTip(QCoreApplication::translate("TCompareView",
                                           "誤差マップ: R・G・B の差の絶対値の最大を %1 倍した明るさ")
                   .arg(amplification));
    Fit();
  }

  void ShowButteraugli() {
    const QList<QRgb> palette = judge::ButteraugliPalette();
    const int step = judge::kButteraugliSteps;
    // Each swatch takes one entry from inside its band: half a unit of distance, one and a half,
    // and three. The palette must therefore reach index 3 * step.
    parts_ = {{{palette[step / 2]}, 12, QCoreApplication::translate("TCompareView", "1 未満 見えない")},
              {{palette[step + step / 2]}, 12, QCoreApplication::translate("TCompareView", "1〜2 気付く")},
              {{palette[3 * step]}, 12, QCoreApplication::translate("TCompareView", "2 超 はっきり見える")}};
    setToolTip(QCoreApplication::translate("TCompareView",
                                           "Butteraugli の距離: 1 未満は見て分からず、1 から 2 "
                                           "は気付くことがあり、2 を超えるとはっきり見えます"));
    Fit();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    int x = 0;
    const int h = height();
    for (const LegendPart& part : parts_) {
      // Skips the bar code below, as this part has no colours. The gap after it is 3 pixels, not
      // 10, so the number stays close to its bar.
      if (part.text == "0") {  // the scale's start, written before its bar
        painter.drawText(QRect(x, 0, width(), h), Qt::AlignLeft | Qt::AlignVCenter, part.text);
        x += fontMetrics().horizontalAdvance(part.text) + 3;
        continue;
      }
      const int n = static_cast<int>(part.colours.size());
      // Pixel column i takes colour i * n / barWidth. With 17 colours over 96 columns, column 95
      // takes 1615 / 96 = 16, the last one; with 256 colours some are skipped, but the index stays
      // below n.
      for (int i = 0; i < part.barWidth; ++i)
        painter.fillRect(QRect(x + i, 2, 1, h - 4), QColor::fromRgb(part.colours[i * n / part.barWidth]));
      x += part.barWidth + 3;
      painter.drawText(QRect(x, 0, width(), h), Qt::AlignLeft | Qt::AlignVCenter, part.text);
      x += fontMetrics().horizontalAdvance(part.text) + 10;
    }
  }

  // Adds up the same widths and gaps as paintEvent, so the two must change together or the last
  // text is cut off. The "0" part counts 10 pixels more than it is drawn with, which stay free at
  // the right end.
  void Fit() {
    int width = 0;
    for (const LegendPart& part : parts_)
      width += part.barWidth + 3 + fontMetrics().horizontalAdvance(part.text) + 10;
    setFixedWidth(width);
    update();
  }

  int shown_ = -1;
  std::vector<LegendPart> parts_;
};

namespace {
// Key_unknown stands for an item without a shortcut. The handler is run through HandleEvent, not
// called directly from the signal.
QAction* AddItem(QMenu* menu, const QString& caption, Qt::Key key, std::function<void()> handler) {
  QAction* item = menu->addAction(caption);
  if (key != Qt::Key_unknown) item->setShortcut(QKeySequence(key));
  // A held key repeats; a view changes once per press.
  item->setAutoRepeat(false);
  QObject::connect(item, &QAction::triggered, item, [handler = std::move(handler)] { HandleEvent(handler); });
  return item;
}

// The label starts hidden and has no text; ShowStatus shows it once there is something to say.
QLabel* AddLabel(TWindowRoles& form, TStatusPlace place) {
  auto* label = new TStatusLabel(form.StatusLine());
  // Whatever the label shows, the status line keeps its height and the panes theirs.
  label->setMaximumHeight(form.StatusLine()->fontMetrics().height());
  label->setContentsMargins(0, 0, 10, 0);
  label->hide();
  form.AddToStatusLine(label, place);
  return label;
}
}  // namespace

// Must run before BuildStatus, which ends in ShowStatus and sets the check marks of the items made
// here.
void TCompareView::BuildMenu() {
  QMenu* menu = form_.ViewMenu();
  // The group is exclusive, so checking one mode unchecks the others. Choosing the checked item
  // again still triggers it, which lets S and D switch their view off; ShowStatus then moves the
  // mark to the mode in force.
  auto* modes = new QActionGroup(this);
  DualItem = AddItem(menu, tr("左右に並べる(&N)"), Qt::Key_unknown, [this] { SetMode(Mode::Dual); });
  SplitItem = AddItem(menu, tr("分割表示(&S)"), Qt::Key_S, [this] { ToggleMode(Mode::Split); });
  DifferenceItem = AddItem(menu, tr("差分マップ(&D)"), Qt::Key_D, [this] { ToggleMode(Mode::Difference); });
  for (QAction* item : {DualItem, SplitItem, DifferenceItem}) {
    item->setCheckable(true);
    modes->addAction(item);
  }
  SplitItem->setStatusTip(tr("右の画面を境界線で分け、左に元の画像、右に JPEG を表示します"));

  QMenu* maps = menu->addMenu(tr("差分マップの種類(&M)"));
  auto* mapGroup = new QActionGroup(this);
  // The macro only marks the captions for translation; they are looked up by tr() in the loop,
  // under the same context.
  const char* const mapCaptions[4] = {QT_TRANSLATE_NOOP("TCompareView", "誤差 ×1(&1)"),
                                      QT_TRANSLATE_NOOP("TCompareView", "誤差 ×4(&4)"),
                                      QT_TRANSLATE_NOOP("TCompareView", "誤差 ×16(&6)"),
                                      QT_TRANSLATE_NOOP("TCompareView", "Butteraugli 距離(&B)")};
  for (int i = 0; i < 4; ++i) {
    // The index is also the MapKind value, here and in ShowStatus, so the captions must keep the
    // order of that enum. The kind is set before the mode, so the difference view opens on the map
    // just chosen.
    MapItems[i] = AddItem(maps, tr(mapCaptions[i]), Qt::Key_unknown, [this, i] {
      SetMap(static_cast<MapKind>(i));
      SetMode(Mode::Difference);
    });
    MapItems[i]->setCheckable(true);
    mapGroup->addAction(MapItems[i]);
  }

  menu->addSeparator();
  // The text after the tab appears in the shortcut column but binds no key, so Space never
  // triggers this item.
  QAction* hold = menu->addAction(tr("押している間 元の画像\tSpace"));
  hold->setEnabled(false);  // the key's own item: a menu cannot hold
  FlipItem = AddItem(menu, tr("元の画像と切り替え(&F)"), Qt::Key_F, [this] { Flip(); });
  // The new state comes from the view, not from the item's check mark, as for the orientation item
  // below; the mark is only a display that ShowStatus sets.
  AutoItem = AddItem(menu, tr("自動で切り替え(&A)"), Qt::Key_A, [this] { SetAutoFlicker(!AutoFlicker()); });
  AutoItem->setStatusTip(tr("A か Esc で止まります"));
  for (QAction* item : {FlipItem, AutoItem}) item->setCheckable(true);
  QMenu* periods = menu->addMenu(tr("切り替えの間隔(&I)"));
  auto* periodGroup = new QActionGroup(this);
  const int periodMs[4] = {250, 500, 1000, 2000};
  for (int i = 0; i < 4; ++i) {
    const int ms = periodMs[i];
    // Divided by 1000.0 because whole-number division would show 250 and 500 ms as 0; they read
    // 0.25 and 0.5.
    PeriodItems[i] =
        AddItem(periods, tr("%1 秒").arg(ms / 1000.0), Qt::Key_unknown, [this, ms] { SetFlickerPeriod(ms); });
    PeriodItems[i]->setCheckable(true);
    // The exact period, for ShowStatus to compare with the one in force.
    PeriodItems[i]->setData(ms);
    periodGroup->addAction(PeriodItems[i]);
  }

  menu->addSeparator();
  OverviewItem = AddItem(menu, tr("全体表示(&W)"), Qt::Key_W, [this] { ToggleOverview(); });
  OverviewItem->setCheckable(true);
  OverviewItem->setStatusTip(tr("画像全体を表示します。クリックした所を元の倍率で表示します"));
  menu->addSeparator();
  RightFileItem =
      AddItem(menu, tr("右にファイルを開く(&R)..."), Qt::Key_unknown, [this] { OpenRightFile(); });
  RightFileItem->setStatusTip(tr("ほかのプログラムで作った同じ大きさの JPEG を右に表示して比べます"));
  menu->addSeparator();
  OrientationItem = AddItem(menu, tr("EXIF の向きに従う(&E)"), Qt::Key_unknown,
                            [this] { SetFollowOrientation(!FollowsOrientation()); });
  OrientationItem->setCheckable(true);
  OrientationItem->setStatusTip(tr("EXIF で回転や反転を指定された画像を、ほかのビューアーと同じ向きで表示します"));
}

// The closing ShowStatus uses all the labels, the legend, the menu's items and the overview, so
// these must exist by then.
void TCompareView::BuildStatus() {
  // Beside the scores, where a narrow window has room for it.
  inspectorLabel_ = AddLabel(form_, TStatusPlace::Scores);
  inspectorLabel_->setObjectName("InspectorLabel");
  rightLabel_ = AddLabel(form_, TStatusPlace::Right);
  rightLabel_->setObjectName("RightPaneLabel");
  orientationLabel_ = AddLabel(form_, TStatusPlace::Left);
  orientationLabel_->setObjectName("OrientationLabel");
  orientationLabel_->setToolTip(tr("保存する JPEG は元の向きのままで、EXIF の向きも残ります"));
  // Short and telling why the panes look turned: it stays whole, longer notes give way.
  orientationLabel_->setSizePolicy(QSizePolicy::Minimum, orientationLabel_->sizePolicy().verticalPolicy());
  colourLabel_ = AddLabel(form_, TStatusPlace::Right);
  colourLabel_->setObjectName("ColourSpaceLabel");
  // The space's name stays whole; the inspector and the pane's name give way first.
  colourLabel_->setSizePolicy(QSizePolicy::Minimum, colourLabel_->sizePolicy().verticalPolicy());
  legend_ = new TMapLegend(form_.StatusLine());
  legend_->setObjectName("MapLegend");
  legend_->hide();
  form_.AddToStatusLine(legend_, TStatusPlace::Right);
  ShowStatus();
}

// Picks a sentence by what hides what in the pane, fills in the JPEG's name where the sentence has
// a place for it, then adds the map's note and the flicker's period.
QString TCompareView::RightPaneText() const {
  if (!form_.PreviewExists()) return {};
  const TImage& right = *form_.JpegPane();
  QString shows;
  // Tested first because the original, while shown, replaces the split view and the maps as well.
  // A difference mode whose map is not there yet falls through to the last case and names the
  // JPEG.
  if (ShowsOriginal()) {
    shows = tr("元の画像");
  } else if (right.Divider() != TImage::kNoDivider) {
    shows = tr("左は元の画像、右は %1");
  } else if (mode_ == Mode::Difference && !right.StandIn().isNull()) {
    shows = map_ == MapKind::Butteraugli ? tr("Butteraugli 距離マップ")
                                         : tr("誤差マップ ×%1").arg(Amplification(map_));
  } else {
    shows = "%1";
  }
  const QString jpeg =
      rightFile_.empty() ? QString("JPEG") : tr("ファイル %1").arg(PathToQ(rightFile_).section('/', -1));
  // Only the split and plain sentences still hold a place here; the error map's was filled with
  // its amplification above. In the split view with a file a.jpg, the place becomes ファイル a.jpg.
  if (shows.contains("%1")) shows = shows.arg(jpeg);
  QString text = tr("右: %1").arg(shows);
  if (!mapNote_.isEmpty()) text += tr("（%1）").arg(mapNote_);
  if (AutoFlicker()) text += tr(" [自動切り替え %1 秒]").arg(periodMs_ / 1000.0);
  return text;
}

// Sets every label and check mark afresh from the current state, so it can be called after any
// change, in any order. A label without text is hidden and takes no room.
void TCompareView::ShowStatus() {
  rightLabel_->setText(RightPaneText());
  rightLabel_->setVisible(!rightLabel_->text().isEmpty());
  orientationLabel_->setText(OrientationText());
  orientationLabel_->setVisible(!orientationLabel_->text().isEmpty());
  colourLabel_->setText(ColourText());
  colourLabel_->setVisible(!colourLabel_->text().isEmpty());
  const QString inspected = InspectorText();
  inspectorLabel_->setText(inspected);
  inspectorLabel_->setVisible(!inspected.isEmpty());

  // The legend needs a map really in the pane: it stays away while the map is still being made and
  // while flicker shows the original.
  const bool mapShown = !ShowsOriginal() && mode_ == Mode::Difference && !form_.JpegPane()->StandIn().isNull();
  if (mapShown) {
    legend_->Show(Amplification(map_));
  }
  legend_->setVisible(mapShown);

  // setChecked does not emit triggered, so setting the marks here never runs the handlers that
  // change the mode.
  DualItem->setChecked(mode_ == Mode::Dual);
  SplitItem->setChecked(mode_ == Mode::Split);
  DifferenceItem->setChecked(mode_ == Mode::Difference);
  for (int i = 0; i < 4; ++i) MapItems[i]->setChecked(static_cast<int>(map_) == i);
  FlipItem->setChecked(flipped_);
  AutoItem->setChecked(AutoFlicker());
  // A period that is none of the four offered leaves all of them unchecked.
  for (QAction* item : PeriodItems) item->setChecked(item->data().toInt() == periodMs_);
  OverviewItem->setChecked(overview_->Visible());
  OrientationItem->setChecked(followOrientation_);
}
