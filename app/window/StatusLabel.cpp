// SPDX-License-Identifier: GPL-3.0-or-later
#include "StatusLabel.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>
#include <algorithm>

namespace {
// A label that gives up width gracefully: its size hint lets the layout squeeze it, painting
// shortens the text to the room left, and the tooltip restores the full text while it is
// shortened.
const QString kEllipsis = QStringLiteral("…");
}

TStatusLabel::TStatusLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setSizePolicy(QSizePolicy::Preferred, sizePolicy().verticalPolicy());
}

// Measures against the same rectangle paintEvent draws in, so the tooltip and the ellipsis agree.
bool TStatusLabel::Elided() const { return fontMetrics().horizontalAdvance(text()) > contentsRect().width(); }

QSize TStatusLabel::minimumSizeHint() const {
  // A few characters and the ellipsis at least: a bare "…" tells nothing.
  const QMargins m = contentsMargins();
  const QFontMetrics metrics = fontMetrics();
  // With 7-pixel average characters and a 12-pixel ellipsis, a 200-pixel text asks for 56 + 12 =
  // 68, a 20-pixel one for 32.
  const int least = std::min(metrics.horizontalAdvance(text()), 8 * metrics.averageCharWidth()) +
                    metrics.horizontalAdvance(kEllipsis);
  return {least + m.left() + m.right(), QLabel::minimumSizeHint().height()};
}

void TStatusLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect room = contentsRect();
  const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, room.width());
  style()->drawItemText(&painter, room, int(alignment()), palette(), isEnabled(), shown, foregroundRole());
}

bool TStatusLabel::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip && Elided()) {
    const QString tip = toolTip().isEmpty() ? text() : text() + "\n\n" + toolTip();
    QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), tip, this);
    return true;
  }
  return QLabel::event(event);
}
