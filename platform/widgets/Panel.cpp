// SPDX-License-Identifier: GPL-3.0-or-later
#include "Panel.h"

#include <QResizeEvent>

// Keeps a list of child and alignment pairs and lays the children out from it, cutting a strip off
// the panel's free rectangle for each edge child until the client children get what is left. The
// layout runs again on each alignment change and each resize; showing or hiding a child does not
// trigger it, so AlignControls has to be called then.
TPanel::TPanel(QWidget* parent) : QWidget(parent) {}

void TPanel::SetAlign(QWidget* child, TAlign align) {
  for (auto& entry : aligned_) {
    if (entry.first == child) {
      // Changed in place, so the child keeps its rank in the list: among children of one
      // alignment, the earlier lies nearer the edge.
      entry.second = align;
      AlignControls();
      return;
    }
  }
  aligned_.emplace_back(child, align);
  AlignControls();
}

TAlign TPanel::AlignOf(QWidget* child) const {
  for (const auto& entry : aligned_)
    if (entry.first == child) return entry.second;
  return TAlign::None;
}

void TPanel::AlignControls() {
  QRect free = rect();
  // The designer's order: top, bottom, left, right, client.
  for (TAlign pass : {TAlign::Top, TAlign::Bottom, TAlign::Left, TAlign::Right, TAlign::Client}) {
    for (const auto& [child, align] : aligned_) {
      if (align != pass || child->isHidden()) continue;
      switch (align) {
        case TAlign::Top:
          child->setGeometry(free.left(), free.top(), free.width(), child->height());
          free.setTop(free.top() + child->height());
          break;
        case TAlign::Bottom:
          // QRect's bottom is the last row inside, hence the + 1: with 100 free rows, a bar 20
          // high starts at 99 + 1 - 20 = 80 and leaves 79 as the bottom.
          child->setGeometry(free.left(), free.bottom() + 1 - child->height(), free.width(), child->height());
          free.setBottom(free.bottom() - child->height());
          break;
        case TAlign::Left:
          child->setGeometry(free.left(), free.top(), child->width(), free.height());
          free.setLeft(free.left() + child->width());
          break;
        case TAlign::Right:
          child->setGeometry(free.right() + 1 - child->width(), free.top(), child->width(), free.height());
          free.setRight(free.right() - child->width());
          break;
        case TAlign::Client:
          child->setGeometry(free);
          break;
        case TAlign::None:
          break;
      }
    }
  }
}

void TPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  AlignControls();
  if (OnResize) OnResize();
}
