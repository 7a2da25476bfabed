// SPDX-License-Identifier: GPL-3.0-or-later
// A text of the status line. When the line is too narrow for every text, each may
// shrink: what does not fit ends in "…", and the whole text heads its tooltip, so no
// text is ever cut off silently.
#pragma once

#include <QLabel>

class TStatusLabel : public QLabel {
 public:
  explicit TStatusLabel(QWidget* parent);

  // Shown in part only: the line gave it less room than its text needs.
  bool Elided() const;

  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;
};
