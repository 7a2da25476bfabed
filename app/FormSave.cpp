// Saving the previewed JPEG.
#include "Form.h"

void TForm1::SaveSpeedButtonClick() {}
