// SPDX-License-Identifier: GPL-3.0-or-later
// Saving the previewed JPEG.
#include "Files.h"
#include "Form.h"
#include "ImageControl.h"
#include "Ui.h"
#include "ViewportPreview.h"

void TForm1::SaveSpeedButtonClick() {
  if (!PreviewExists()) return;
  FileDialogOptions options;
  options.filter = {{"JPEG Image File (*.jpg)", "*.jpg"}, {"JPEG Image File (*.jpeg)", "*.jpeg"}};
  options.defaultExt = "jpg";
  options.overwritePrompt = true;
  options.initialDir = SaveDialogFolder;
  options.fileName = SaveDialogFileName;
  std::string chosen;
  if (!CurrentUi().SaveFileDialog(this, options, chosen)) return;
  // The quality the pane shows, not the last one whose bytes were ready.
  ViewportPreview->Finish();
  // The preview's own bytes, those the caption measured: nothing is encoded again.
  const std::vector<uint8_t>& bytes = Image2->Picture().Jpeg()->HeldData();
  ReplaceWholeFile(chosen, bytes.data(), bytes.size());
}
