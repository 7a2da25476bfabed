// The two panes: layout, zoom and drag-scrolling.
#include <QAction>
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>

#include "DPanel.h"
#include "Form.h"
#include "ImageControl.h"

// Keeps both panes at one zoom and moves them together, so the same spot can be compared.
// SizeImage takes Image1's dimensions for either pane. A drag runs from Image1MouseDown through
// the moves to Image1MouseUp, which share Dragging and DragOrigin.
void TForm1::SizeImage(TImage* image) {
  const TPicture& picture = Image1->Picture();
  image->SetSize(static_cast<int>(picture.Width() * ZoomFactor), static_cast<int>(picture.Height() * ZoomFactor));
}

void TForm1::FormResize() {
  ScrollBox1->resize(DropPanel1->width() / 2, ScrollBox1->height());
  ScrollBox2->resize(DropPanel1->width() / 2, ScrollBox2->height());
  DropPanel1->AlignControls();
}

namespace {
void ShiftPane(QScrollArea* pane, int dx, int dy) {
  pane->horizontalScrollBar()->setValue(pane->horizontalScrollBar()->value() + dx);
  pane->verticalScrollBar()->setValue(pane->verticalScrollBar()->value() + dy);
}
}  // namespace

void TForm1::ZoomInSpeedButtonClick() {
  if (ZoomFactor >= 6.0) return;
  ZoomFactor += 1.0;
  for (auto [pane, image] : {std::pair{ScrollBox1, Image1}, std::pair{ScrollBox2, Image2}}) {
    SizeImage(image);
    // Keeps the centre in view: in a pane 400 wide at scroll 0, the centre 200 lies at 400 after
    // going from zoom 1 to 2, and the shift of 200 centres it again. Resizing comes first because
    // setValue clamps to the scroll range.
    ShiftPane(pane, pane->width() / 2, pane->height() / 2);
  }
}

void TForm1::ZoomOutSpeedButtonClick() {
  if (ZoomFactor <= 1.0) return;
  ZoomFactor = std::max(1.0, ZoomFactor - 1.0);
  for (auto [pane, image] : {std::pair{ScrollBox1, Image1}, std::pair{ScrollBox2, Image2}}) {
    SizeImage(image);
    ShiftPane(pane, -(pane->width() / 2), -(pane->height() / 2));
  }
}

void TForm1::Image1MouseDown(TImage*, Qt::MouseButton, int x, int y) {
  Dragging = true;
  DragOrigin = QPoint(x, y);
  // Qt keeps sending moves and the release to the pressed control while a button is
  // held (its implicit mouse grab), which is the capture the drag needs.
  if (QApplication::overrideCursor())
    QApplication::changeOverrideCursor(Qt::PointingHandCursor);
  else
    QApplication::setOverrideCursor(Qt::PointingHandCursor);
}

void TForm1::Image1MouseMove(TImage*, int x, int y) {
  if (!Dragging) return;
  // A pointer 10 to the right of the origin gives -10, so the picture follows the hand.
  ShiftPane(ScrollBox1, DragOrigin.x() - x, DragOrigin.y() - y);
  ShiftPane(ScrollBox2, DragOrigin.x() - x, DragOrigin.y() - y);
}

void TForm1::Image1MouseUp(TImage* sender, Qt::MouseButton, int x, int y) {
  // The last move must be applied before Dragging is cleared, or Image1MouseMove would ignore it.
  if (Dragging) Image1MouseMove(sender, x, y);
  while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
  Dragging = false;
}
