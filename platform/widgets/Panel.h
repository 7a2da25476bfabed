// SPDX-License-Identifier: GPL-3.0-or-later
// TPanel: a container that places its children the way the form designer aligns
// them: top and bottom bars take the full width, left and right panes the remaining
// height at their own widths, a client child the rest. Other children keep their
// own geometry.
#pragma once

#include <QWidget>
#include <functional>
#include <vector>

enum class TAlign { None, Top, Bottom, Left, Right, Client };

class TPanel : public QWidget {
  Q_OBJECT
 public:
  explicit TPanel(QWidget* parent = nullptr);

  // Aligns a child; a child's own width (left, right) or height (top, bottom) is kept.
  void SetAlign(QWidget* child, TAlign align);
  TAlign AlignOf(QWidget* child) const;
  // Places the aligned children again (after a child's width or height changed).
  void AlignControls();

  // Runs after every change of the panel's size, once the children are placed.
  std::function<void()> OnResize;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::vector<std::pair<QWidget*, TAlign>> aligned_;
};
