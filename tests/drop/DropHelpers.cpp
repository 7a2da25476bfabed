// SPDX-License-Identifier: GPL-3.0-or-later
#include "DropHelpers.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>
#include <QWindow>

#include "Bitmap.h"
#include "TestFiles.h"

// Plays a file drag against a window by sending Qt's enter, move and drop events in turn to its
// native handle, so that Qt picks the widget under the point. A refused enter ends the drag with
// the result's defaults. The other helpers aim at a control's centre and make the URLs and bitmap
// files to drag.
DropResult DropOnWindow(QWidget* window, QPoint at, const QList<QUrl>& urls, Qt::DropActions actions) {
  // The events keep a pointer to this object, so it has to outlive every send.
  QMimeData mime;
  mime.setUrls(urls);
  // Null until the widget has a native window, so the window must be shown first.
  QWindow* handle = window->windowHandle();
  DropResult result;
  QDragEnterEvent enter(at, actions, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(handle, &enter);
  result.entered = enter.isAccepted();
  if (!result.entered) return result;  // the system sends no drop where none is taken
  QDragMoveEvent move(at, actions, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(handle, &move);
  QDropEvent drop(at, actions, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(handle, &drop);
  result.dropped = drop.isAccepted();
  result.action = drop.dropAction();
  QCoreApplication::processEvents();
  return result;
}

DropResult DropOnControl(QWidget* control, const QList<QUrl>& urls) {
  return DropOnWindow(control->window(), control->mapTo(control->window(), control->rect().center()), urls);
}

QList<QUrl> FileUrls(std::initializer_list<std::string> paths) {
  QList<QUrl> urls;
  for (const std::string& path : paths) urls << QUrl::fromLocalFile(QString::fromStdString(path));
  return urls;
}

std::string MakeBitmapFile(const std::string& path, int width, int height) {
  TBitmap(MakeTestImage(width, height)).SaveToFile(path);
  return path;
}
