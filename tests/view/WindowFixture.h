// SPDX-License-Identifier: GPL-3.0-or-later
// The main window as the program builds it, shown (offscreen) so that layout and
// scroll ranges are live, with helpers for sizes, scrolling and loading.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMenuBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>
#include <functional>
#include <string>

#include "DPanel.h"
#include "Form.h"
#include "FormHarness.h"
#include "ImageControl.h"
#include "TestFiles.h"

class WindowTest : public ::testing::Test, public FormHarness {
 protected:
  WindowTest() : FormHarness(FormShow::Exposed) {}

  void TearDown() override {
    Close();
    while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
  }

  // Processes events until the condition holds (at most a second).
  static bool WaitFor(const std::function<bool()>& condition) {
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < 1000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
  }

  // Gives the window a client area (between the menu and the status line) of this size.
  void SetClientSize(int width, int height) {
    const int statusLine = form->Internals().StatusBar1->isVisible() ? form->Internals().StatusBar1->height() : 0;
    form->resize(width, height + form->menuBar()->height() + statusLine);
    ASSERT_TRUE(WaitFor([&] { return form->Internals().DropPanel1->size() == QSize(width, height); }))
        << form->Internals().DropPanel1->width() << "x" << form->Internals().DropPanel1->height();
  }

  // Writes a test picture as a bitmap file and loads it.
  std::string LoadPicture(int width, int height, const std::string& name = "photo.bmp") {
    const std::string path = SaveImage(MakeTestImage(width, height), dir.File(name), "BMP");
    form->LoadImageFile(path);
    QApplication::processEvents();
    return path;
  }

  static QPoint Position(QScrollArea* pane) {
    return {pane->horizontalScrollBar()->value(), pane->verticalScrollBar()->value()};
  }
  static QPoint Maximum(QScrollArea* pane) {
    return {pane->horizontalScrollBar()->maximum(), pane->verticalScrollBar()->maximum()};
  }
  static void ScrollTo(QScrollArea* pane, QPoint to) {
    pane->horizontalScrollBar()->setValue(to.x());
    pane->verticalScrollBar()->setValue(to.y());
  }
};
