// SPDX-License-Identifier: GPL-3.0-or-later
// The two panes: layout, zoom, drag-scrolling, and the keys of the view.
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>

#include "DPanel.h"
#include "Form.h"
#include "ImageControl.h"
#include "Ui.h"

void TForm1::SizeImage(TImage* image) {
  // Both panes turn alike: the left one's picture as shown gives the size.
  const QSize shown = Image1->ShownSize();
  image->SetSize(static_cast<int>(shown.width() * ZoomFactor), static_cast<int>(shown.height() * ZoomFactor));
}

void TForm1::FormResize() {
  ScrollBox1->resize(DropPanel1->width() / 2, ScrollBox1->height());
  ScrollBox2->resize(DropPanel1->width() / 2, ScrollBox2->height());
  DropPanel1->AlignControls();

  // The keypad + and - of these items are handled by event() below: the captions name
  // them, so the actions carry no shortcut of their own for the menu to show again.
  ZoomIn1->setText(tr("拡大表示(&Z)  NUM+"));
  ZoomOut1->setText(tr("縮小表示(&X)  NUM-"));

  static const Qt::Key kDigits[10] = {Qt::Key_0, Qt::Key_9, Qt::Key_8, Qt::Key_7, Qt::Key_6,
                                      Qt::Key_5, Qt::Key_4, Qt::Key_3, Qt::Key_2, Qt::Key_1};
  for (int i = 0; i < 10; ++i) Quality[i]->setShortcut(QKeySequence(kDigits[i]));
}

namespace {
bool IsKeypadKey(const QKeyEvent* key) {
  const int k = key->key();
  return (key->modifiers() & Qt::KeypadModifier) &&
         ((k >= Qt::Key_0 && k <= Qt::Key_9) || k == Qt::Key_Plus || k == Qt::Key_Minus);
}
}  // namespace

bool TForm1::event(QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride) {
    // Shortcut lookup matches a keypad key against the plain key's shortcuts (on X11 it
    // even drops the keypad flag first), so keypad 5 would choose quality 50 and a
    // keypad-only shortcut would never match. Claiming these keys here keeps them from
    // the shortcuts: they go to the focused control and, unused, come back as a key
    // press below.
    if (IsKeypadKey(static_cast<QKeyEvent*>(event))) {
      event->accept();
      return true;
    }
  } else if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    const bool keypad = key->modifiers() & Qt::KeypadModifier;
    if (plain && keypad && key->key() == Qt::Key_Plus) {
      HandleEvent([this] { ZoomInSpeedButtonClick(); });
      return true;
    }
    if (plain && keypad && key->key() == Qt::Key_Minus) {
      HandleEvent([this] { ZoomOutSpeedButtonClick(); });
      return true;
    }
    // Enter that no control used: the save button is the window's default.
    if (plain && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && BitBtn1->isEnabled()) {
      BitBtn1->click();
      return true;
    }
  }
  return QMainWindow::event(event);
}

namespace {
// Adds to both scroll positions of a pane; the scroll bars clamp into their ranges.
void ShiftPane(QScrollArea* pane, int dx, int dy) {
  pane->horizontalScrollBar()->setValue(pane->horizontalScrollBar()->value() + dx);
  pane->verticalScrollBar()->setValue(pane->verticalScrollBar()->value() + dy);
}

// A pane shows or hides its scroll bars through a queued call after its image changed
// size; running it now makes the ranges final before a shift is clamped into them.
void SettleRanges(QScrollArea* pane) { QCoreApplication::sendPostedEvents(pane, QEvent::MetaCall); }
}  // namespace

void TForm1::ZoomInSpeedButtonClick() {
  if (ZoomFactor >= 6.0) return;
  ZoomFactor += 1.0;
  for (auto [pane, image] : {std::pair{ScrollBox1, Image1}, std::pair{ScrollBox2, Image2}}) {
    SizeImage(image);
    SettleRanges(pane);
    ShiftPane(pane, pane->width() / 2, pane->height() / 2);
  }
}

void TForm1::ZoomOutSpeedButtonClick() {
  if (ZoomFactor <= 1.0) return;
  ZoomFactor = std::max(1.0, ZoomFactor - 1.0);
  for (auto [pane, image] : {std::pair{ScrollBox1, Image1}, std::pair{ScrollBox2, Image2}}) {
    SizeImage(image);
    SettleRanges(pane);
    ShiftPane(pane, -(pane->width() / 2), -(pane->height() / 2));
  }
}

void TForm1::Image1MouseDown(TImage*, Qt::MouseButton, int x, int y) {
  Dragging = true;
  DragOrigin = QPoint(x, y);
  // The pressed image keeps every move and the release while a button is held: Qt's
  // implicit mouse grab is the capture the drag needs (an explicit grab could outlive
  // a release that never arrives).
  if (QApplication::overrideCursor())
    QApplication::changeOverrideCursor(Qt::PointingHandCursor);
  else
    QApplication::setOverrideCursor(Qt::PointingHandCursor);
}

void TForm1::Image1MouseMove(TImage*, int x, int y) {
  if (!Dragging) return;
  // One delta from the pressed image for both panes, so aligned panes stay aligned.
  const int dx = DragOrigin.x() - x;
  const int dy = DragOrigin.y() - y;
  ShiftPane(ScrollBox1, dx, dy);
  ShiftPane(ScrollBox2, dx, dy);
}

void TForm1::Image1MouseUp(TImage* sender, Qt::MouseButton, int x, int y) {
  if (Dragging) Image1MouseMove(sender, x, y);
  while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
  Dragging = false;
}
