// SPDX-License-Identifier: GPL-3.0-or-later
// The main window with a picture whose JPEG differs visibly from it, and what the
// right pane really shows on the screen.
#pragma once

#include <QAction>
#include <QLabel>
#include <QScreen>
#include <QSlider>

#include "CompareView.h"
#include "PreviewScores.h"
#include "WindowFixture.h"

class CompareTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    QApplication::setActiveWindow(form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    SetClientSize(800, 429);
    form->Internals().Scores->UseMetrics(KnownMetrics());
  }

  // Scores at once, Butteraugli's map known: 0.5 everywhere but 1.5 and 3 at the first
  // two pixels.
  static ScoreMetrics KnownMetrics() {
    ScoreMetrics metrics;
    metrics.ssimulacra2 =
        metrics.psnr = [](const QImage&, const QImage&, const judge::Control&) { return 50.0; };
    metrics.butteraugli = [](const QImage& a, const QImage&, const judge::Control&,
                             const judge::ButteraugliTiling&) {
      judge::ButteraugliResult result;
      result.width = a.width();
      result.height = a.height();
      result.map.assign(size_t(a.width()) * a.height(), 0.5f);
      result.map[0] = 1.5f;
      result.map[1] = 3.0f;
      result.max = 3;
      return result;
    };
    return metrics;
  }

  TCompareView& Compare() { return *form->Internals().Compare; }

  // A picture at quality 10, so that nearly every pixel of its JPEG differs.
  void LoadCoarse(int width, int height) {
    LoadPicture(width, height);
    form->Internals().TrackBar1->setValue(10);
    QApplication::processEvents();
  }

  // The window's pixels as the screen has them (what was painted, scrolled pixels
  // included), read at a point of the right pane's viewport.
  QImage Screen() {
    QApplication::processEvents();
    return form->screen()->grabWindow(form->winId()).toImage();
  }
  QRgb ShownAt(const QImage& screen, QPoint inViewport) {
    return screen.pixel(form->Internals().ScrollBox2->viewport()->mapTo(form.get(), inViewport)) | 0xff000000u;
  }
  // The picture pixel under a point of the right pane's viewport.
  QPoint PixelUnder(QPoint inViewport) {
    const QPoint at = inViewport - form->Internals().Image2->pos();
    const int zoom = static_cast<int>(form->Internals().ZoomFactor);
    return {at.x() / zoom, at.y() / zoom};
  }
  QRgb Original(QPoint pixel) { return form->Internals().Image1->Picture().DisplayImage().pixel(pixel) | 0xff000000u; }
  QRgb Jpeg(QPoint pixel) { return form->Internals().Image2->Picture().DisplayImage().pixel(pixel) | 0xff000000u; }

  QString StatusText(const char* name) { return form->Internals().StatusBar1->findChild<QLabel*>(name)->text(); }

  // A key as the focused control receives it, shortcuts first.
  void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : form.get();
    QTest::keyClick(focus, key, modifiers);
  }
};
