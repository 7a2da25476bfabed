// SPDX-License-Identifier: GPL-3.0-or-later
// Pasting a picture from the clipboard: it takes the road of an opened file, through
// a temporary bitmap file.
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include "Bitmap.h"
#include "Exceptions.h"
#include "Form.h"
#include "Intake.h"
#include "Rtempary.h"
#include "TempFiles.h"

bool TForm1::ClipboardHasBitmap() const {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  return data && data->hasImage();
}

void TForm1::FormActivate() { Paste1->setEnabled(ClipboardHasBitmap()); }

void TForm1::Paste1Click() {
  if (!ClipboardHasBitmap()) return;
  const TTempFile temp(MakeTempBitmapName());
  LTemp<TBitmap> bitmap(new TBitmap(QGuiApplication::clipboard()->image()));
  // The owner announced a picture but its data could not be read as one.
  if (bitmap.Get()->Empty()) throw EInvalidGraphic();
  bitmap.Get()->SaveToFile(temp.path());
  LoadImageFile(temp.path());
}
