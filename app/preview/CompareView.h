// SPDX-License-Identifier: GPL-3.0-or-later
// The views that show the loss, all in the right pane at the panes' shared zoom and
// place: flicker (the original in place of the JPEG), the difference maps, the split
// view; beside them the pixel inspector, a JPEG file in place of the encoder's, and
// the overview. The dual view stays as it is until one of them is chosen.
#pragma once

#include <QImage>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>

#include "Scores.h"

class QAction;
class QActionGroup;
class QLabel;
class QWidget;
class TDifferenceMaps;
class TWindowRoles;
class TImage;
class TIniFile;
class TMapLegend;
class TOverview;
namespace colour {
class ColourSpace;
}

class TCompareView : public QObject {
  Q_OBJECT
 public:
  enum class Mode { Dual, Split, Difference };
  enum class MapKind { Error1, Error4, Error16, Butteraugli };
  static constexpr int kDefaultPeriodMs = 500;
  // A press this close to the divider (in screen pixels) takes the divider.
  static constexpr int kDividerGrab = 4;

  explicit TCompareView(TWindowRoles& form);
  ~TCompareView() override;

  // ---- modes (D and S toggle theirs) ----
  Mode CurrentMode() const { return mode_; }
  void SetMode(Mode mode);
  void ToggleMode(Mode mode);
  MapKind Map() const { return map_; }
  void SetMap(MapKind map);
  // How much an error map brightens the errors (0 for the Butteraugli map).
  static int Amplification(MapKind map);

  // ---- flicker: Space held, F flips, A alternates until A or Escape ----
  void Hold(bool held);
  void Flip();
  bool AutoFlicker() const { return auto_.isActive(); }
  void SetAutoFlicker(bool on);
  int FlickerPeriod() const { return periodMs_; }
  void SetFlickerPeriod(int ms);
  // The right pane shows the original in place of its JPEG now.
  bool ShowsOriginal() const { return held_ || flipped_ != autoPhase_; }

  // ---- split view: the divider, in pixels of the right pane's viewport ----
  int DividerX() const;
  void SetDividerX(int x);

  // ---- overview (W) ----
  void ToggleOverview();
  TOverview& Overview() { return *overview_; }

  // ---- the right pane from a file ----
  void OpenRightFile();
  // A JPEG file of the original's size in place of the encoder's JPEG until a quality
  // is chosen; any other size is refused with an error box.
  void ShowRightFile(const std::string& path);
  const std::string& RightFile() const { return rightFile_; }

  // ---- orientation: both panes, the maps and the overview shown upright ----
  // The loaded picture's EXIF orientation (1..8; anything else counts as 1). Sets the
  // panes' orientation; the caller sizes them for their new pictures.
  void SetSourceOrientation(int exif);
  int SourceOrientation() const { return sourceExif_; }
  // 表示 → EXIF の向きに従う: the panes turn at once, the picture point in each view's
  // middle staying there.
  bool FollowsOrientation() const { return followOrientation_; }
  void SetFollowOrientation(bool follow);
  // What the status line says of it: how the picture was turned, or that it was not.
  QString OrientationText() const;

  // ---- [view] settings; written only when needed ----
  void LoadSettings(const TIniFile& ini);
  void SaveSettings(TIniFile& ini) const;

  // Where the Butteraugli distance map comes from (the scores of the preview); and
  // the call that tells it changed.
  std::function<std::shared_ptr<const judge::ButteraugliResult>()> ButteraugliSource;
  void ButteraugliChanged();

  // What the status line says: which picture the right pane shows, and the pixel
  // inspector's values under the mouse (empty away from the pictures).
  QString RightPaneText() const;
  QString InspectorText() const;
  // The picture's colour space when it is not sRGB, or why its profile was ignored.
  QString ColourText() const;

  // The colour space of the loaded picture (null: sRGB). Both panes, their views and
  // the overview show the pictures converted from it to sRGB; the difference maps and
  // the inspector's first values stay those of the files.
  void SetColourSpace(std::shared_ptr<const colour::ColourSpace> space);

  // The 表示 menu's items (tests drive them as a user does).
  QAction* DualItem = nullptr;
  QAction* SplitItem = nullptr;
  QAction* DifferenceItem = nullptr;
  QAction* MapItems[4] = {};
  QAction* FlipItem = nullptr;
  QAction* AutoItem = nullptr;
  QAction* PeriodItems[4] = {};
  QAction* OverviewItem = nullptr;
  QAction* RightFileItem = nullptr;
  QAction* OrientationItem = nullptr;

 signals:
  // What the menu and the status line show changed.
  void Changed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // CompareWidgets.cpp: the menu, the status line's labels and the legend.
  void BuildMenu();
  void BuildStatus();
  void ShowStatus();

  // Puts the chosen view into the right pane (and the overview).
  void Apply();
  void PreviewChanged();
  // The right pane's stand-in for the difference mode; null while none is ready.
  QImage MapImage();
  // Why no Butteraugli map is shown, after the scores' state.
  QString ButteraugliNote() const;
  bool KeyOfThisWindow(QObject* watched) const;
  bool KeyEvent(QObject* watched, QEvent* event);
  bool MouseEvent(TImage* image, QEvent* event);
  // Shows the values of this picture pixel ({-1, -1}: none).
  void Inspect(QPoint pixel);
  void CentreOn(QPointF picturePoint);
  // Gives the panes and the overview the orientation to show; with refit the panes
  // take their new size and keep the picture point in their middle.
  void ApplyOrientation(bool refit);

  TWindowRoles& form_;
  std::unique_ptr<TDifferenceMaps> maps_;
  std::unique_ptr<TOverview> overview_;
  Mode mode_ = Mode::Dual;
  MapKind map_ = MapKind::Error4;
  bool held_ = false, flipped_ = false, autoPhase_ = false;
  int periodMs_ = kDefaultPeriodMs;
  QTimer auto_;
  int divider_ = -1;     // in the viewport; -1 until the split view first shows
  int dividerGrab_ = 0;  // where a drag holds it, from the divider
  bool draggingDivider_ = false;
  std::string rightFile_;
  std::shared_ptr<const colour::ColourSpace> colour_;
  bool presentingFile_ = false;
  QString mapNote_;       // why no map is shown yet
  int shownQuality_ = 0;  // of the whole preview in the right pane
  QPoint inspected_ = {-1, -1};
  int sourceExif_ = 1;
  bool followOrientation_ = true;

  QLabel* rightLabel_ = nullptr;
  QLabel* colourLabel_ = nullptr;
  QLabel* inspectorLabel_ = nullptr;
  QLabel* orientationLabel_ = nullptr;
  TMapLegend* legend_ = nullptr;
};
