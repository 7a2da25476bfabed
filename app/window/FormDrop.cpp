// SPDX-License-Identifier: GPL-3.0-or-later
// Files dropped on the window: the first becomes the workspace picture, every
// further one opens in a new copy of the program.
#include "Form.h"

void TForm1::DropPanel1DropFiles(QObject*, int iFiles, const AnsiString* DropFileNames) {
  if (iFiles < 1) return;
  LoadImageFile(DropFileNames[0]);
  for (int i = 1; i < iFiles; ++i) LaunchNewInstance(DropFileNames[i]);
}
