// SPDX-License-Identifier: GPL-3.0-or-later
// What the window's features (the compare views, the slider's preview, the scores,
// the curve and search tools, the encoder options) see of the main window: its parts
// by the role they play. The window itself (TForm1) implements it; its widgets keep
// their designer names inside the form's own files.
#pragma once

#include <cstdint>
#include <functional>

#include "Strings.h"

class QMenu;
class QObject;
class QScrollArea;
class QSlider;
class QStatusBar;
class QWidget;
class TImage;
class TJPEGImage;
class TPicture;
class TPreviewScores;
class TViewportPreview;

// Where a text goes on the status line: the row of the scores (with the texts that
// speak of the pixels and the quality shown, which give way to the figures), or the
// line below it, from the left or at its right end.
enum class TStatusPlace { Scores, Left, Right };

class TWindowRoles {
 public:
  // The window, as the parent of a feature's own windows and dialogs.
  virtual QWidget* Window() = 0;

  // The quality slider (1 to 100).
  virtual QSlider* QualitySlider() = 0;
  // Encodes the picture again at the slider's quality and the encoder's options, as
  // a change of the slider does.
  virtual void QualityChanged() = 0;

  // The left pane (the picture as loaded) and the right, JPEG pane, each in its
  // scrolled view.
  virtual TImage* OriginalPane() = 0;
  virtual TImage* JpegPane() = 0;
  virtual QScrollArea* OriginalView() = 0;
  virtual QScrollArea* JpegView() = 0;
  // Sizes a pane for its picture at the panes' zoom.
  virtual void FitPane(TImage* pane) = 0;

  // The status line below the control bar, and the menus features add items to. Its
  // texts are added through AddToStatusLine, never to the bar itself.
  virtual QStatusBar* StatusLine() = 0;
  virtual void AddToStatusLine(QWidget* item, TStatusPlace place) = 0;
  virtual QMenu* ViewMenu() = 0;
  virtual QMenu* JudgeMenu() = 0;

  // The encoder: the loaded picture, the quality and the options; holds the JPEG.
  virtual TJPEGImage& JpegEncoder() = 0;
  // The right pane shows a preview of the whole picture.
  virtual bool PreviewExists() const = 0;
  // Presents a whole preview: the JPEG pane shows it, the caption reports jpegSize
  // against the source's size, and the preview's followers hear of it.
  virtual void PresentPreview(const TPicture& preview, int64_t jpegSize) = 0;
  // Calls `changed` (in context's lifetime) whenever a new whole preview is presented.
  virtual void OnPreviewChanged(QObject* context, std::function<void()> changed) = 0;
  // Calls `replacing(true)` when a whole preview starts that will replace the shown one
  // (work for the shown one is moot from then on), and `replacing(false)` when it failed
  // and the shown one stays.
  virtual void OnPreviewReplacing(QObject* context, std::function<void(bool replacing)> replacing) = 0;
  // Calls `set` whenever the quality is set, by any hand: slider, digit keys, menu.
  virtual void OnQualitySet(QObject* context, std::function<void()> set) = 0;

  // The other features a feature works with; may be null while the window is built.
  virtual TPreviewScores* PreviewScores() = 0;
  virtual TViewportPreview& SliderPreview() = 0;
  // The open dialog's remembered folder.
  virtual const AnsiString& OpenFolder() const = 0;

 protected:
  ~TWindowRoles() = default;
};
