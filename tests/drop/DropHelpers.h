// SPDX-License-Identifier: GPL-3.0-or-later
// Dragging files onto a window as the windowing system does, and the files to drag.
#pragma once

#include <QList>
#include <QPoint>
#include <QUrl>
#include <initializer_list>
#include <string>

class QWidget;

struct DropResult {
  bool entered = false;  // the drag was taken when it came over the point
  bool dropped = false;  // the drop was taken
  Qt::DropAction action = Qt::IgnoreAction;
};

// Drags these URLs over the point of the window (window coordinates) and drops them,
// as the windowing system does, then runs the event loop until the drop is handled.
DropResult DropOnWindow(QWidget* window, QPoint at, const QList<QUrl>& urls,
                        Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction);
// The same over the middle of a control of the window.
DropResult DropOnControl(QWidget* control, const QList<QUrl>& urls);

QList<QUrl> FileUrls(std::initializer_list<std::string> paths);
// A small bitmap file (24 bits) under this path.
std::string MakeBitmapFile(const std::string& path, int width = 8, int height = 6);
